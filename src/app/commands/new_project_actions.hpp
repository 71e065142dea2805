#pragma once

// The action buttons of the new-project window, below its name and year
// inputs. Revit 2023 and 2026 projects can be made from the templates built
// into the program; any other year needs a template file of that year, so
// the buttons follow the chosen year. A click only records the request: the
// window carries it out once it has been drawn.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek::commands {

// The requests, owned by the window; a click sets one, nothing here clears it.
struct NewProjectRequests {
  bool create_blank = false;           // from the built-in blank template of the year
  bool own_template_for_year = false;  // a template .rvt of the chosen year
  bool any_template = false;           // any template .rvt; its year from the file
  friend bool operator==(const NewProjectRequests&, const NewProjectRequests&) = default;
};

enum class NewProjectRequest : std::uint8_t { CreateBlank, OwnTemplateForYear, AnyTemplate };

struct NewProjectButton {
  std::string caption;  // translated, the year filled in
  float height = 0;
  bool primary = false;  // white text on the blue fill
  NewProjectRequest request = NewProjectRequest::CreateBlank;
};

// The years whose blank project the program carries.
bool has_built_in_template(std::uint32_t year);
// The buttons are live once the name holds more than white space.
bool new_project_name_usable(std::string_view name);
// The buttons top to bottom for the chosen year.
std::vector<NewProjectButton> new_project_buttons(bool built_in, std::uint32_t year);
void press_new_project_button(NewProjectRequests& requests, NewProjectRequest request);

// Draws the buttons across the available width, all greyed when `enabled`
// is false; sets at most one request per frame.
void show_new_project_actions(bool enabled, bool built_in, std::uint32_t year,
                              NewProjectRequests& requests);

}  // namespace dorvek::commands
