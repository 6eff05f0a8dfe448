/*
 * Runs the host binary through the shell and turns its output into values that tests can query.
 * RunHost collects standard output and the exit code through a pipe and standard error through a
 * scratch file, then parses each output line as JSON. Events and Summary search those stored lines
 * without running anything again.
 */
#include "HostRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <json/reader.h>

namespace {
// A single quote closes the quoting, is added escaped and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
} // namespace

TemporaryFolder::TemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ovn-host-test-XXXXXX").string();
    // mkdtemp writes the final name into the string, which must therefore be writable.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code error;
    // The error code form keeps the destructor from throwing.
    std::filesystem::remove_all(path, error);
}

std::vector<Json::Value> HostRun::Events(const std::string& name) const
{
    std::vector<Json::Value> found;
    for (const auto& line : lines)
        if (line.isObject() && line.get("name", "").asString() == name)
            found.push_back(line);
    return found;
}

const Json::Value& HostRun::Summary() const
{
    // Static, so the returned reference stays valid; otherwise it points into this object's lines.
    static const Json::Value none;
    if (lines.empty() || !lines.back().isMember("summary"))
        return none;
    return lines.back()["summary"];
}

HostRun RunHost(const std::vector<std::string>& arguments)
{
    TemporaryFolder scratch;
    std::string command = Quote(OVN_HOST_BINARY);
    for (const auto& argument : arguments) {
        command += ' ';
        command += Quote(argument);
    }
    // With errors in a file, only one pipe needs reading and neither side can block the other.
    command += " 2>";
    command += Quote(scratch / "stderr");
    command += " </dev/null";
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::string output;
    char chunk[65536];
    for (size_t read; (read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream errors(scratch / "stderr");
    std::stringstream text;
    text << errors.rdbuf();
    run.errors = text.str();

    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        Json::Value value;
        std::string error;
        if (!reader->parse(line.data(), line.data() + line.size(), &value, &error))
            run.allLinesJson = false;
        // Lines that fail to parse are kept too, so the line count stays true.
        run.lines.push_back(value);
    }
    return run;
}

OvnHost::Options ParseArguments(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "ovn-host");
    std::vector<char*> argv;
    // These pointers refer to the strings themselves, so the name is inserted before they are
    // taken.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    return OvnHost::ParseOptions(static_cast<int>(argv.size()), argv.data());
}
