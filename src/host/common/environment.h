// The process's environment as the virtual PC's DOS takes it: names upper-cased
// as DOS keeps them (the last of two that differ only in case wins).
#pragma once
#include <map>
#include <string>

namespace host {

std::map<std::string, std::string> processEnvironment();

}  // namespace host
