// The fault relay (s3/fault_relay.py) between the engine and an S3 server:
// started with its rules, stopped when this object goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "s3/helper_process.hpp"

namespace skiff::transfertest {

class FaultRelay {
public:
    // `upstream` is an http://127.0.0.1:PORT endpoint; see fault_relay.py for the rules.
    FaultRelay(const std::string& upstream, const nlohmann::json& rules);
    ~FaultRelay();

    // Empty when the relay did not start.
    std::string endpoint() const;

    // The request lines seen so far that contain `part`, with what was done to each.
    std::vector<nlohmann::json> requests(const std::string& part = "") const;

private:
    std::string log_;
    std::unique_ptr<s3test::HelperProcess> process_;
};

}  // namespace skiff::transfertest
