/*
 * Turns the command line and the configuration file into one settings object. Both sources are
 * stored in one variables map, the command line first, as a value given there is kept over one
 * stored later. Small value types with their own validate functions check text while it is being
 * stored, so the code that copies the map into the settings sees only well-formed values and
 * checks what depends on several options or on a zero. The settings are echoed last, once nothing
 * can refuse them any more.
 */
#include "app/options.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/program_options.hpp>

#include "util/cores.hpp"

namespace po = boost::program_options;

namespace {

using qesta::major_version;
using qesta::minor_version;
using qesta::patch_version;
using qesta::program_name;

// A relative name, so the file is looked for in the directory the program is started from.
const char* const config_file_name = "qesta.conf";

// Option value type for counts: decimal digits only, within 32 bits.
// (Plain unsigned would accept "-1" and wrap it.)
struct Count {
    uint32_t value = 0;
};

// The options library finds this overload through the type of the unused Count pointer when it
// stores a value<Count> option; the pointer and the int carry no data. The other validate
// functions here are chosen the same way.
void validate(boost::any& v, const std::vector<std::string>& values, Count*, int) {
    // Throws if v already holds a value, so an option given twice in one source is an error rather
    // than the last one winning.
    po::validators::check_first_occurrence(v);
    const std::string& text = po::validators::get_single_string(values);
    // The digit test comes before the conversion because lexical_cast to an unsigned type takes a
    // minus sign and wraps the number. What is left for the cast to refuse is size: 4294967295
    // passes, 4294967296 throws and ends in the invalid value error below.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        try {
            v = Count{boost::lexical_cast<uint32_t>(text)};
            return;
        } catch (const boost::bad_lexical_cast&) {  // too large
        }
    }
    throw po::invalid_option_value(text);
}

// Option value type for --skip: a count, or a percentage of each file's trees.
struct Skip {
    qesta::BurnIn value;
};

void validate(boost::any& v, const std::vector<std::string>& values, Skip*, int) {
    po::validators::check_first_occurrence(v);
    const std::string& text = po::validators::get_single_string(values);
    // An empty result means the text is neither form of skip; it becomes an option error that
    // carries the text as typed.
    std::optional<qesta::BurnIn> burn_in = qesta::BurnIn::parse(text);
    if (!burn_in)
        throw po::invalid_option_value(text);
    v = Skip{*burn_in};
}

// Outgroup option value: a count, or a taxon's name when not all digits (a signed
// number is neither).
struct Outgroup {
    // Stays 0 when a name was given. A typed "0" also leaves 0 here, but with an empty name, which
    // is how copySettings tells the two apart.
    uint32_t number = 0;
    std::string name;
};

// Sorts the text into three cases: "3" becomes number 3, "t12" becomes a name, and "-3" or "+3" is
// refused. A sign alone, or one followed by anything but digits, as in "-3a", still counts as a
// name. A taxon whose name is all digits cannot be chosen by name, since it is read as a number.
void validate(boost::any& v, const std::vector<std::string>& values, Outgroup*, int) {
    po::validators::check_first_occurrence(v);
    const std::string& text = po::validators::get_single_string(values);
    const bool signed_number = text.size() > 1 && (text[0] == '+' || text[0] == '-') &&
                               text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (text.empty() || signed_number)
        throw po::invalid_option_value(text);
    if (text.find_first_not_of("0123456789") != std::string::npos) {
        v = Outgroup{0, text};
        return;
    }
    boost::any count;
    // Only digits are left here, so the Count check is reused for its 32-bit limit. It stores a
    // Count, which has to be unpacked from a separate variable because v must end up holding an
    // Outgroup.
    validate(count, values, static_cast<Count*>(nullptr), 0);
    v = Outgroup{boost::any_cast<Count>(count).value, ""};
}

// The bool_switch options have a default, so they are present in the map even when not given and
// can be read directly. The others have none and must be tested with count() before they are read;
// an option added here needs the matching treatment in copySettings.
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
        ("skip,s", po::value<Skip>(),
         "number of tree descriptions to skip at beginning of each tree file, or a percentage of its "
         "tree descriptions (25%: the first quarter; from 0% to below 100%)")
        ("treefile,t", po::value<std::string>(),
         "name of tree file in NEXUS or Newick format, plain or gzipped (used to generate a majority-rule consensus "
         "tree)")
        ("listfile,l", po::value<std::string>(),
         "name of file listing whitespace-separated, NEXUS- or Newick-formatted tree file names to be processed "
         "(plain or gzipped files; names joined by '+' form one subset)")
        ("outfile,o", po::value<std::string>(),
         "file name prefix of output file to create (.txt extension will be added)")
        ("outgroup,g", po::value<Outgroup>(),
         "number of taxon to use as the outgroup (where first taxon listed in treefile translate statement is 1), "
         "or its name")
        ("mapto,m", po::value<std::string>(),
         "information estimates will be mapped onto this tree in addition to the merged consensus tree")
        ("maptorooted,e", po::bool_switch()->default_value(false),
         "mapto tree file contains rooted trees (leave out this option to assume unrooted)")
        ("ccdtree", po::bool_switch()->default_value(false),
         "save the tree of highest conditional clade probability of the merged sample and of each tree file")
        ("threads,j", po::value<Count>(),
         "number of threads to count trees with (default: every core this process may use)")
        ("table", po::bool_switch()->default_value(false),
         "save every clade's figures, merged and per tree file, as a tab-separated table (PREFIX-clades.tsv)")
        ("html", po::bool_switch()->default_value(false),
         "save a page of figures (PREFIX.html) and each figure as an SVG file");
    // clang-format on
    return desc;
}

// A word that is neither an option nor an option's value is refused, not ignored.
void storeCommandLine(int argc, const char* argv[], const po::options_description& desc, po::variables_map& vm) {
    po::parsed_options parsed = po::parse_command_line(argc, argv, desc);
    // No positional options are declared, so any word left over from the options and their values
    // shows up here. Unknown options do not get this far: the parser throws on them.
    std::vector<std::string> stray = po::collect_unrecognized(parsed.options, po::include_positional);
    if (!stray.empty())
        throw po::error("unexpected argument '" + stray.front() + "' (a value must follow its option)");
    po::store(parsed, vm);
}

// Stores the configuration file's options under those of the command line; returns the
// unrecognised entries as name, value, name, value, ...
std::vector<std::string> storeConfigFile(const po::options_description& desc, po::variables_map& vm) {
    try {
        // The last argument lets unknown entries through, so they end in a warning, whereas an
        // unknown option on the command line is an error.
        po::parsed_options parsed = po::parse_config_file<char>(config_file_name, desc, true);
        po::variables_map file_alone;  // checks every entry, even those the command line overrides
        po::store(parsed, file_alone);
        // Values from the command line are kept, while a switch that holds only its default is
        // replaced by the file's entry. This works only if the command line was stored before.
        po::store(parsed, vm);
        return po::collect_unrecognized(parsed.options, po::include_positional);
    } catch (const po::reading_file&) {
        // A missing file is normal and leaves the command line alone in force. This handler must
        // precede the one for po::error, its base class, or a missing file would end the program.
        std::cout << "Note: configuration file (" << config_file_name << ") not found" << std::endl;
        return {};
    } catch (const po::error& e) {
        // Rethrown with the file's name in front, so that the user can tell a bad entry in the
        // file from a bad word on the command line.
        throw po::error(std::string(config_file_name) + ": " + e.what());
    }
}

// Takes the words in pairs of name and value; the loop bound leaves out a name without a value at
// the end. Entries with "unused." in their name pass without a warning, so "unused.skip=10" is a
// quiet way to switch off a line of the file.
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

// The parsed values as settings; may end the process (outgroup 0, no input file).
qesta::RunSettings copySettings(const po::variables_map& vm, const po::options_description& desc) {
    qesta::RunSettings settings;
    settings.details = vm["details"].as<bool>();
    settings.rooted = vm["rooted"].as<bool>();
    settings.table = vm["table"].as<bool>();
    settings.html = vm["html"].as<bool>();
    if (vm.count("skip"))
        settings.skip = vm["skip"].as<Skip>().value;
    if (vm.count("outgroup")) {
        settings.outgroup = vm["outgroup"].as<Outgroup>().number;
        settings.outgroup_name = vm["outgroup"].as<Outgroup>().name;
        // Both are empty only when "0" was typed, as a name leaves the number at 0 but is itself
        // never empty. The upper limit in the message is not tested here, where the number of taxa
        // is not known.
        if (settings.outgroup == 0 && settings.outgroup_name.empty()) {
            std::cout << "Outgroup taxon must be an integer greater than 0 and less than or equal to the number of "
                         "taxa\n";
            std::exit(1);
        }
    }
    // Options that were not given leave the field as RunSettings initialized it.
    if (vm.count("outfile"))
        settings.outfile_prefix = vm["outfile"].as<std::string>();
    if (vm.count("treefile"))
        settings.treefile = vm["treefile"].as<std::string>();
    if (vm.count("listfile"))
        settings.listfile = vm["listfile"].as<std::string>();
    if (settings.listfile.empty() && settings.treefile.empty()) {
        std::cout << "Must specify either --treefile or --listfile (or both) on command line or in config file\n";
        std::cout << desc << "\n";
        std::exit(1);
    }
    if (vm.count("mapto"))
        settings.mapto = vm["mapto"].as<std::string>();
    // The number of cores is asked for only when no count was given. Zero is well-formed for
    // Count, so it is refused here.
    settings.threads = vm.count("threads") ? vm["threads"].as<Count>().value : qesta::availableCores();
    if (settings.threads == 0)
        throw po::error("the argument ('0') for option '--threads' is invalid: one thread at least");
    settings.mapto_rooted = vm["maptorooted"].as<bool>();
    settings.ccdtree = vm["ccdtree"].as<bool>();
    return settings;
}

void echoSettings(const qesta::RunSettings& settings) {
    const std::string& listfile_name = settings.listfile;
    const std::string& treefile_name = settings.treefile;
    // A list file takes the lead as the source of trees; a tree file given along with it then
    // supplies only the consensus. Without a list file the tree file serves for both, and
    // copySettings has made sure that it is there.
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
    std::cout << "Output will be stored in file " << settings.outfile_prefix << "\n";
    if (settings.details)
        std::cout << "Detailed information about all clades will be saved\n";
    else
        std::cout << "Only summary information will be saved\n";
    if (settings.table)
        std::cout << "A table of clades will be saved in " << settings.outfile_prefix << "-clades.tsv\n";
    if (settings.html)
        std::cout << "A page of figures will be saved in " << settings.outfile_prefix << ".html\n";
    if (!settings.mapto.empty())
        std::cout << "Information will be mapped to " << settings.mapto
                  << " in addition to the merged consensus tree\n";
    else
        std::cout << "Information will be mapped only to the merged consensus tree because no --mapto tree file "
                     "was specified\n";
    if (settings.rooted) {
        std::cout << "Trees assumed to be rooted\n";
    } else {
        std::cout << "Trees assumed to be unrooted\n";
        // A name's number is known once the first tree file is open.
        if (settings.outgroup_name.empty())
            std::cout << "Outgroup for polarizing splits will be taxon number " << settings.outgroup << "\n";
    }
    const unsigned skip = settings.skip.count();
    // A percentage is tested first, because the number of trees it stands for depends on each file
    // and the count says nothing about it.
    if (settings.skip.isFraction())
        std::cout << "The first " << settings.skip.text() << " of the trees of each file will be skipped\n";
    else if (skip == 1)
        std::cout << "The first tree will be skipped\n";
    else if (skip == 0)
        std::cout << "No trees will be skipped\n";
    else
        std::cout << "The first " << skip << " trees will be skipped\n";
}

}  // namespace

namespace qesta {

// The order of the steps matters: the command line is stored before the file so that it wins, and
// help and version are answered before copySettings, which would otherwise end the program for
// want of an input file. A malformed entry in the configuration file is raised even when only help
// was asked for.
RunSettings processCommandLineOptions(int argc, const char* argv[]) {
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
    RunSettings settings = copySettings(vm, desc);
    echoSettings(settings);
    return settings;
}

}  // namespace qesta
