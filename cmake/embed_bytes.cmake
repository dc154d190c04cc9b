# Writes the bytes of a file as a C++ initializer list ("0x4d,0x5a,...") for an #include.
# Run as: cmake -DIN=file -DOUT=file.inc -P embed_bytes.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${IN} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," list "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" list "${list}")
file(WRITE ${OUT}.tmp "${list}\n")
file(RENAME ${OUT}.tmp ${OUT})
