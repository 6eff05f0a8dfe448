#pragma once

#include <memory>

struct mosquitto;

namespace OvnHost {

// libmosquitto's process-wide set-up: mosquitto_lib_init on first use, cleanup when
// the process ends. Every user of the library asks for it first.
class MosquittoLibrary {
public:
    static const MosquittoLibrary& Instance();
    MosquittoLibrary(const MosquittoLibrary&) = delete;
    MosquittoLibrary& operator=(const MosquittoLibrary&) = delete;

private:
    MosquittoLibrary();
    ~MosquittoLibrary();
};

struct MosquittoDestroy {
    void operator()(mosquitto* client) const;
};
// One client handle, destroyed exactly once. Its network thread must be stopped first.
using MosquittoClient = std::unique_ptr<mosquitto, MosquittoDestroy>;

// A new client with a clean session; empty when the library cannot make one.
MosquittoClient MakeMosquittoClient(const MosquittoLibrary& library, const char* clientId, void* userData);

} // namespace OvnHost
