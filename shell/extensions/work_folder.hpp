// A work folder of this process's own inside a shared one (the prepared
// pictures' folder in the user's cache), so that several running Skiffs (on
// different data folders, or started before single instances) never remove
// each other's files. Each folder has a lock file next to it that its process
// holds while it runs; folders whose process has ended are removed.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace skiff::shell {

class WorkFolder {
public:
    // Removes what ended processes left in `parent`, then makes this process's folder there.
    explicit WorkFolder(const QString& parent);
    ~WorkFolder();  // the folder and its lock removed

    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Always a path of this process's own, made when the parent folder could be.
    QString path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace skiff::shell
