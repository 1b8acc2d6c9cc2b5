/*
 * Runs `orvante load` from start to end. runLoad parses the arguments or prints help, loads the
 * settings and prints their warnings, then builds the request and reads the central server's
 * config. It opens a history run around loadTills. loadTills first proves the central credentials
 * by connecting, then runs the unattended load. Each event passes through LoadHistory, which
 * records it and forwards it to ProgressPrinter. At the end a summary is printed and the outcome
 * is mapped to an exit status.
 */
#include "cli/LoadCommand.h"

#include <algorithm>

#include "settings/Duration.h"
#include "cli/ExitStatus.h"
#include "cli/LoadArguments.h"
#include "cli/LoadHistory.h"
#include "cli/ProgressPrinter.h"
#include "db/Error.h"
#include "startup/SessionTls.h"

namespace orv::cli {

namespace {

// The till sessions of the load follow the central session's TLS setting.
db::ConnectionParams centralParams(const CentralServer& server, const std::string& password,
                                   const settings::Settings& settings) {
    // Port and user are fixed. Only the host, database and password vary between calls.
    db::ConnectionParams params{"Server=" + server.host, "Port=3306", "Database=" + server.database,
                                "User_Name=root", "Password=" + password};
    params.setTls(startup::sessionTls(settings));
    return params;
}

// The central server with the primary password, else the fallback one, as the window connects.
// Throws the last attempt's error.
db::ConnectionParams reachCentral(const CentralServer& server, const settings::Settings& settings,
                                  const db::Timeouts& timeouts) {
    db::ConnectionParams primary = centralParams(server, settings.password, settings);
    try {
        // The connection is a temporary used only to test the credentials. Only the parameters
        // that worked are kept in request.central.
        db::Connection().connect(primary, timeouts);
        return primary;
    } catch (const db::Error&) {
    }
    // Any db::Error from the primary password is dropped. If the fallback also fails, its error
    // goes up to loadTills.
    db::ConnectionParams fallback = centralParams(server, settings.fallbackPassword, settings);
    db::Connection().connect(fallback, timeouts);
    return fallback;
}

load::UnattendedRequest buildRequest(const LoadArguments& args, const settings::Settings& settings,
                                     const LoadEnvironment& environment) {
    load::UnattendedRequest request;
    request.tills.allTerminals = args.all;
    request.tills.addresses = args.tills;
    request.tills.localAddress = environment.localAddress;
    request.options = args.options;
    request.tillPassword = settings.password;
    request.tillCompression = settings.compression;
    request.waitFree = args.waitFree;
    request.stop = environment.stop;
    request.retry = environment.waits;

    // The settings' values were checked when the files were read.
    request.retry.retryFor = args.retryFor.value_or(
        settings::parseDuration(settings.retryFor).value_or(std::chrono::seconds(0)));
    // A settings value below 1 becomes 1; for example, parallel=0 loads one till at a time.
    request.parallel = args.parallel.value_or(static_cast<std::size_t>(std::max(settings.parallel, 1)));
    return request;
}

int exitStatus(load::UnattendedOutcome outcome) {
    switch (outcome) {
        case load::UnattendedOutcome::AllLoaded: return kAllLoaded;
        case load::UnattendedOutcome::CentralUnreadable: return kCentralUnreadable;
        // A stopped run exits with the same status as a run in which some tills failed.
        case load::UnattendedOutcome::SomeNotLoaded:
        case load::UnattendedOutcome::Stopped: break;
    }
    return kSomeNotLoaded;
}

int loadTills(load::UnattendedRequest& request, const CentralServer& server, const settings::Settings& settings,
              history::Recorder& recorder, const LoadEnvironment& environment) {
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;
    try {
        request.central = reachCentral(server, settings, request.timeouts);
    } catch (const db::Error& error) {
        err << "orvante load: não foi possível conectar ao servidor central " << server.host << ": " << error.what()
            << '\n';
        return kCentralUnreadable;
    }

    ProgressPrinter progress(out, environment.terminal, request.options);
    // LoadHistory sees each event first, then passes it on to the printer.
    LoadHistory recording(recorder, progress);
    const load::UnattendedResult result = load::runUnattended(request, recording);
    // The central connection worked, but reading it failed during the run. The error is printed
    // and no summary is shown.
    if (!result.centralError.empty()) {
        err << "orvante load: " << result.centralError << '\n';
        return kCentralUnreadable;
    }
    out << '\n' << summaryText(result) << std::flush;
    return exitStatus(result.outcome);
}

}  // namespace

int runLoad(const std::vector<std::string>& arguments, const LoadEnvironment& environment) {
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;

    LoadArguments args;
    try {
        args = parseLoadArguments(arguments);
    } catch (const UsageError& error) {
        err << "orvante load: " << error.what() << "\nVeja orvante load --help.\n";
        return kBadUsage;
    }
    if (args.help) {
        out << loadHelpText();
        return kAllLoaded;
    }

    const settings::Loaded loaded = settings::load(environment.settings);
    for (const std::string& warning : loaded.warnings) err << "orvante: " << warning << '\n';

    load::UnattendedRequest request;
    CentralServer server;
    try {
        request = buildRequest(args, loaded.settings, environment);
        server = readCentralServer(environment.places);
    } catch (const ConfigFileError& error) {
        err << "orvante load: " << error.what() << '\n';
        return kBadUsage;
    }

    // Every run goes into the load history; a history that cannot be written warns once and the
    // loads go on.
    history::Recorder recorder(loaded.settings.historyPath, loaded.settings.historyKeepDays,
                               [&err](const std::string& warning) { err << "orvante load: " << warning << '\n'; });
    // The run is opened before the central server is tried, so an unreachable central still leaves
    // a run in the history. Every return from loadTills comes back here for runEnded.
    recorder.runStarted({.origin = history::Origin::CommandLine, .machine = {}});
    const int status = loadTills(request, server, loaded.settings, recorder, environment);
    recorder.runEnded();
    return status;
}

}  // namespace orv::cli
