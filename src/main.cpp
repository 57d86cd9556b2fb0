#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/program_options.hpp>

#include "qesta.hpp"

namespace po = boost::program_options;

namespace {

const std::string program_name = "qesta";
const uint32_t major_version = 1;
const uint32_t minor_version = 0;
const uint32_t patch_version = 0;

std::string treefile_name;
std::string listfile_name;
std::string mapto_name;
bool mapto_rooted = false;
std::string outfile_prefix = "output-qesta";
uint32_t skip_count = 0;
bool trees_rooted = false;
bool save_details = false;
uint32_t outgroup_taxon = 1;

const char* const config_file_name = "qesta.conf";

// Option value type for counts: decimal digits only, within 32 bits.
// (Plain unsigned would accept "-1" and wrap it.)
struct Count {
    uint32_t value = 0;
};

void validate(boost::any& v, const std::vector<std::string>& values, Count*, int) {
    po::validators::check_first_occurrence(v);
    const std::string& text = po::validators::get_single_string(values);
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        try {
            v = Count{boost::lexical_cast<uint32_t>(text)};
            return;
        } catch (const boost::bad_lexical_cast&) {  // too large
        }
    }
    throw po::invalid_option_value(text);
}

po::options_description makeOptionsDescription() {
    po::options_description desc("Allowed options", 80, 40);
    // clang-format off
    desc.add_options()
        ("help,h", "produce help message")
        ("version,v", "show program version")
        ("rooted,r", po::bool_switch()->default_value(false),
         "expect trees to be rooted (leave out this option to assume unrooted)")
        ("details,d", po::bool_switch()->default_value(false),
         "save information content details for each clade (can generate a lot of output)")
        ("skip,s", po::value<Count>(), "number of tree descriptions to skip at beginning of tree file")
        ("treefile,t", po::value<std::string>(),
         "name of tree file in NEXUS format (used to generate a majority-rule consensus tree)")
        ("listfile,l", po::value<std::string>(),
         "name of file listing whitespace-separated, NEXUS-formatted tree file names to be processed")
        ("outfile,o", po::value<std::string>(),
         "file name prefix of output file to create (.txt extension will be added)")
        ("outgroup,g", po::value<Count>(),
         "number of taxon to use as the outgroup (where first taxon listed in treefile translate statement is 1)")
        ("mapto,m", po::value<std::string>(),
         "information estimates will be mapped onto this tree in addition to the merged consensus tree")
        ("maptorooted,e", po::bool_switch()->default_value(false),
         "mapto tree file contains rooted trees (leave out this option to assume unrooted)");
    // clang-format on
    return desc;
}

// A word that is neither an option nor an option's value is refused, not ignored.
void storeCommandLine(int argc, const char* argv[], const po::options_description& desc, po::variables_map& vm) {
    po::parsed_options parsed = po::parse_command_line(argc, argv, desc);
    std::vector<std::string> stray = po::collect_unrecognized(parsed.options, po::include_positional);
    if (!stray.empty())
        throw po::error("unexpected argument '" + stray.front() + "' (a value must follow its option)");
    po::store(parsed, vm);
}

// Stores the configuration file's options under those of the command line; returns the
// unrecognised entries as name, value, name, value, ...
std::vector<std::string> storeConfigFile(const po::options_description& desc, po::variables_map& vm) {
    try {
        po::parsed_options parsed = po::parse_config_file<char>(config_file_name, desc, true);
        po::variables_map file_alone;  // checks every entry, even those the command line overrides
        po::store(parsed, file_alone);
        po::store(parsed, vm);
        return po::collect_unrecognized(parsed.options, po::include_positional);
    } catch (const po::reading_file&) {
        std::cout << "Note: configuration file (" << config_file_name << ") not found" << std::endl;
        return {};
    } catch (const po::error& e) {
        throw po::error(std::string(config_file_name) + ": " + e.what());
    }
}

void warnUnrecognized(const std::vector<std::string>& words) {
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string& name = words[i];
        if (name.find("unused.") != std::string::npos)
            continue;
        std::cout << boost::format("Warning: unrecognized option \"%s=%s\" (\"%s\" misspelled?)") % name %
                         words[i + 1] % name
                  << std::endl;
    }
}

// Copies the parsed values into the settings; may end the process (outgroup 0, no input file).
void copySettings(const po::variables_map& vm, const po::options_description& desc) {
    save_details = vm["details"].as<bool>();
    trees_rooted = vm["rooted"].as<bool>();
    if (vm.count("skip"))
        skip_count = vm["skip"].as<Count>().value;
    if (vm.count("outgroup")) {
        outgroup_taxon = vm["outgroup"].as<Count>().value;
        if (outgroup_taxon == 0) {
            std::cout << "Outgroup taxon must be an integer greater than 0 and less than or equal to the number of "
                         "taxa\n";
            std::exit(1);
        }
    }
    if (vm.count("outfile"))
        outfile_prefix = vm["outfile"].as<std::string>();
    if (vm.count("treefile"))
        treefile_name = vm["treefile"].as<std::string>();
    if (vm.count("listfile"))
        listfile_name = vm["listfile"].as<std::string>();
    if (listfile_name.empty() && treefile_name.empty()) {
        std::cout << "Must specify either --treefile or --listfile (or both) on command line or in config file\n";
        std::cout << desc << "\n";
        std::exit(1);
    }
    if (vm.count("mapto"))
        mapto_name = vm["mapto"].as<std::string>();
    mapto_rooted = vm["maptorooted"].as<bool>();
}

void echoSettings() {
    if (!listfile_name.empty()) {
        std::cout << "Trees will be read from tree files specified in file " << listfile_name << "\n";
        if (!treefile_name.empty())
            std::cout << "Majority-rule consensus will be constructed from trees in the file " << treefile_name << "\n";
        else
            std::cout << "Majority-rule consensus will be constructed from the merged tree set\n";
    } else {
        std::cout << "Trees will be read from file " << treefile_name << "\n";
        std::cout << "Majority-rule consensus will be constructed from these trees\n";
    }
    std::cout << "Output will be stored in file " << outfile_prefix << "\n";
    if (save_details)
        std::cout << "Detailed information about all clades will be saved\n";
    else
        std::cout << "Only summary information will be saved\n";
    if (!mapto_name.empty())
        std::cout << "Information will be mapped to " << mapto_name << " in addition to the merged consensus tree\n";
    else
        std::cout << "Information will be mapped only to the merged consensus tree because no --mapto tree file "
                     "was specified\n";
    if (trees_rooted) {
        std::cout << "Trees assumed to be rooted\n";
    } else {
        std::cout << "Trees assumed to be unrooted\n";
        std::cout << "Outgroup for polarizing splits will be taxon number " << outgroup_taxon << "\n";
    }
    if (skip_count == 1)
        std::cout << "The first tree will be skipped\n";
    else if (skip_count == 0)
        std::cout << "No trees will be skipped\n";
    else
        std::cout << "The first " << skip_count << " trees will be skipped\n";
}

void processCommandLineOptions(int argc, const char* argv[]) {
    po::options_description desc = makeOptionsDescription();
    po::variables_map vm;
    storeCommandLine(argc, argv, desc, vm);
    std::vector<std::string> unrecognized = storeConfigFile(desc, vm);
    po::notify(vm);
    warnUnrecognized(unrecognized);

    if (vm.count("help")) {
        std::cout << desc << "\n";
        std::exit(1);
    }
    if (vm.count("version")) {
        std::cout << boost::format("This is %s version %d.%d.%d") % program_name % major_version % minor_version %
                         patch_version
                  << std::endl;
        std::exit(1);
    }
    copySettings(vm, desc);
    echoSettings();
}

}  // namespace

int main(int argc, const char* argv[]) {
    try {
        processCommandLineOptions(argc, argv);
        std::string version = str(boost::format("%d.%d.%d") % major_version % minor_version % patch_version);
        qesta::Qesta analysis(outfile_prefix, version);
        return analysis.run(treefile_name, listfile_name, skip_count, trees_rooted, mapto_name, mapto_rooted,
                            save_details, outgroup_taxon);
    } catch (const po::unknown_option& e) {
        std::cerr << "Error: you specified an option that is unrecognized: " << e.get_option_name() << "\n";
        return 1;
    } catch (const po::error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
}
