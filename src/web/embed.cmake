# Turns the page template and its two pictures into a C++ source file of byte arrays,
# so that the program carries them. Run as a build step:
#   cmake -DSRC=<folder of the files> -DOUT=<generated .cpp> -P embed.cmake
set(files page.html emblem.png logo.webp)
set(names pageTemplate emblemPng logoWebp)

set(out "// Generated from src/web by embed.cmake; do not edit.\n#include \"server/assets.hpp\"\n\nnamespace kelvaro::assets {\n")
foreach(file name IN ZIP_LISTS files names)
  file(READ "${SRC}/${file}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  # 32 bytes a line, then every byte as 0x.. followed by a comma.
  string(REGEX REPLACE "(................................................................)" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND out "\nstd::string_view ${name}() {\n  // ${file}, ${size} bytes, and a terminating zero that is not part of it\n"
         "  static const unsigned char data[] = {\n${hex}0};\n"
         "  return {reinterpret_cast<const char*>(data), sizeof data - 1};\n}\n")
endforeach()
string(APPEND out "\n}  // namespace kelvaro::assets\n")

file(WRITE "${OUT}" "${out}")
