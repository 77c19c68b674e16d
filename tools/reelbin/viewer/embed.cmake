# cmake -DOUTPUT=assets.cpp -DSOURCE_DIR=dir -P embed.cmake
# Writes the page's sources as zero-terminated char arrays, so that they stay
# ordinary files that editors and linters read.
set(text "// Generated from the viewer's page sources; edit those instead.\nnamespace rbtool {\n")
foreach(entry kViewerPage=page.html kViewerStyle=page.css kViewerScript=page.js)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  set(file "${SOURCE_DIR}/${file}")
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(([^,]*,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const char ${name}[];\nconst char ${name}[] = {\n${bytes}'\\0'};\n")
endforeach()
string(APPEND text "}  // namespace rbtool\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
