/*
 * Joins the folders with Boost.Filesystem, which adds separators where needed, without checking
 * that they exist.
 */
#include "Module/ModelFolders.h"

#include <boost/filesystem/path.hpp>

namespace LprVimora {

std::string GetNetworksDir(const std::string& modulePath)
{
    boost::filesystem::path path(modulePath);
    path /= "VimoraSdk";
    path /= "VimoraNetworks";
    return path.string();
}

} // namespace LprVimora
