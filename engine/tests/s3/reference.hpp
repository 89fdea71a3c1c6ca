// Reference values from botocore: runs one of the Python scripts beside this
// file on a JSON list of cases and reads back its JSON answer.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace skiff::s3test {

// The script's JSON output; a discarded value when it printed none.
nlohmann::json pythonReference(std::string_view script, const nlohmann::json& cases);

}  // namespace skiff::s3test
