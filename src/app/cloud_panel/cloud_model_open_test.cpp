// Opening a model over loaded clouds: a placement the user made stays.

#include <gtest/gtest.h>

#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

TEST(CloudModelOpenTest, OpeningAModelKeepsEveryPlacementTheUserMade) {
  CloudPanelState state;
  for (int k = 0; k < 2; ++k) {
    PointCloud cloud;
    cloud.points = {{1, 2, 3}, {4, 5, 6}};
    cloud.local = {{1, 2, 3}, {4, 5, 6}};
    CloudTransform t;
    t.rotate_z_deg = 30 + k;
    t.translate = {100, -7, 0.5};
    cloud.set_transform(t);
    cloud.base_transform = t;
    cloud.placed = k == 1;  // one by an object.json
    state.point_clouds.push_back(std::move(cloud));
  }
  Model model;
  model.name = "Survey";
  EXPECT_EQ(align_clouds_to_model(state, model), 0u) << "no stored survey matches this model";
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(state.point_clouds[k].transform.rotate_z_deg, 30 + k);
    EXPECT_EQ(state.point_clouds[k].transform.translate[0], 100);
  }
}

}  // namespace
}  // namespace dorvek
