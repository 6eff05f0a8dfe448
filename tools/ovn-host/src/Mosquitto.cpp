/*
 * Ties libmosquitto's start-up, shutdown and client handles to C++ object lifetimes; making a
 * client takes the library instance as an argument, so the set-up has run by then.
 */
#include "Mosquitto.h"

#include <mosquitto.h>

namespace OvnHost {

MosquittoLibrary::MosquittoLibrary()
{
    mosquitto_lib_init();
}

MosquittoLibrary::~MosquittoLibrary()
{
    mosquitto_lib_cleanup();
}

const MosquittoLibrary& MosquittoLibrary::Instance()
{
    static const MosquittoLibrary library;
    return library;
}

void MosquittoDestroy::operator()(mosquitto* client) const
{
    mosquitto_destroy(client);
}

MosquittoClient MakeMosquittoClient(const MosquittoLibrary&, const char* clientId, void* userData)
{
    return MosquittoClient(mosquitto_new(clientId, true, userData));
}

} // namespace OvnHost
