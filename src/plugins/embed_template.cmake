# Writes OUTPUT: the files of the new plug-in project, in the order they are
# written, as byte arrays (the texts hold every character a C++ literal
# would need escaping for).
string(REPLACE "," ";" FILES "${FILES}")
set(body "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${TEMPLATE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char kFile${index}[] = {${bytes} 0};\n")
  string(APPEND entries "    {\"${name}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${body}\nconstexpr PluginTemplateFile kTemplateFiles[] = {\n${entries}};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
