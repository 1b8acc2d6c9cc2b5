#pragma once

#include "db/ConnectionParams.h"
#include "settings/Settings.h"

// How every session of this machine is encrypted: the central server's (the window's grid and
// the loads') and, through it, the tills'. One reading of the settings for the window and the
// command line.
namespace orv::startup {

db::TlsOptions sessionTls(const settings::Settings& settings);

}  // namespace orv::startup
