# Writes a C++ source that holds the bytes of a text file, NUL-terminated:
#   cmake -DIN=<file> -DOUT=<source> -DSYMBOL=<name> -P embed_text.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.\nextern const unsigned char ${SYMBOL}[] = {\n${bytes}0x00};\n")
