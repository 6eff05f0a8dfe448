#pragma once

#include "Options.h"

#include <string>
#include <vector>

#include <json/value.h>

// Runs the ovn-host binary and keeps what it wrote.
struct HostRun {
    int exitCode = -1;
    std::vector<Json::Value> lines; // standard output, one JSON value per line
    std::string errors;             // standard error
    bool allLinesJson = true;

    std::vector<Json::Value> Events(const std::string& name) const;
    const Json::Value& Summary() const; // the last line's "summary"
};

HostRun RunHost(const std::vector<std::string>& arguments);

// The options ovn-host reads from these arguments (its own name is put first).
OvnHost::Options ParseArguments(std::vector<std::string> arguments);

// A fresh folder below the system's temporary folder, removed by the destructor.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::string& Path() const { return path; }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};
