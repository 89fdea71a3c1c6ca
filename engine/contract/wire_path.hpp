// Local paths on the wire. JSON carries only valid UTF-8, while a POSIX file
// name is any bytes: a path that is valid UTF-8 goes as it is, any other goes
// as a NUL (which no path can hold) followed by the path with "%" and every
// byte of an invalid sequence written %XX. The page keeps such a path as an
// opaque string and hands it back; the engine turns it into the bytes again.
#pragma once

#include <string>
#include <string_view>

namespace skiff::contract {

// The wire form of a path given as the system's bytes.
std::string pathToWire(std::string_view bytes);

// The system's bytes of a path in wire form; any other text is taken as it is.
std::string pathFromWire(std::string_view text);

}  // namespace skiff::contract
