// One Skiff per user and data folder. The first start takes the instance's
// lock and listens on its socket; a later start hands its work (showing the
// window, files to upload) to that one and ends. A lock or socket left by a
// Skiff that crashed is stale and is taken over.
#pragma once

#include <QString>

#include <memory>
#include <variant>

#include "instance/hand_over.hpp"
#include "instance/instance_server.hpp"

class QLockFile;

namespace skiff::instance {

struct Delivery {
    enum class Outcome { Taken, NotRunning, Refused, NoAnswer };
    Outcome outcome = Outcome::NotRunning;
    QString reason;  // refused: the running Skiff's words
};

// The running Skiff of this start, as long as this start is it.
class RunningInstance {
public:
    RunningInstance(std::unique_ptr<QLockFile> lock, std::unique_ptr<InstanceServer> server);
    ~RunningInstance();  // the socket closed, then the lock given up

    // Null when the socket could not be made: this start then runs without
    // taking later ones in, and they run on their own as well.
    InstanceServer* server() const { return server_.get(); }

    // Stops taking later starts in while this one ends; they wait for the lock.
    void stopListening() { server_.reset(); }

private:
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<InstanceServer> server_;
};

// What names the instance of a data folder (its socket and lock carry it).
QString instanceKey(const QString& dataFolder);

// Hands `handOver` to the Skiff running on `dataFolder`, if one runs; never
// becomes the running one itself.
Delivery handOver(const QString& dataFolder, const HandOver& handOver);

// Becomes the running Skiff of `dataFolder` when none runs; otherwise hands
// `handOver` to the one that does and answers how that went. A Skiff that is
// still starting is waited for a few seconds.
std::variant<std::unique_ptr<RunningInstance>, Delivery> runOrHandOver(const QString& dataFolder,
                                                                        const HandOver& handOver);

}  // namespace skiff::instance
