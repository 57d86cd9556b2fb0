/*
 * Turns the command line into settings, runs the analysis with them and returns its result as the
 * exit status. Errors in the options end in a message on standard error and status 1.
 */
#include <iostream>
#include <string>

#include <boost/format.hpp>
#include <boost/program_options/errors.hpp>

#include "app/options.hpp"
#include "io/output_file.hpp"
#include "run/analysis.hpp"

namespace po = boost::program_options;

int main(int argc, const char* argv[]) {
    qesta::removePartFilesOnSignals();
    try {
        qesta::RunSettings settings = qesta::processCommandLineOptions(argc, argv);
        std::string version =
            str(boost::format("%d.%d.%d") % qesta::major_version % qesta::minor_version % qesta::patch_version);
        return qesta::Qesta(std::move(settings), version).run();
    } catch (const po::unknown_option& e) {
        // unknown_option derives from po::error, so its handler must stay ahead of the general one
        // to be reached.
        std::cerr << "Error: you specified an option that is unrecognized: " << e.get_option_name() << "\n";
        return 1;
    } catch (const po::error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}
