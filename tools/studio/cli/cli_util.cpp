#include "cli/cli_util.h"

#include <iostream>

#include "lib/datafile_writer.h"
#include "util/option_table.h"

namespace studio::cli {

int fail(const char* command, const std::string& message, int status) {
    std::cerr << "lumorix-studio " << command << ": " << message << "\n";
    return status;
}

int usageError(const char* command, const char* usage, const std::string& message) {
    std::cerr << "lumorix-studio " << command << ": " << message << "\n"
              << "Usage: lumorix-studio " << command << " " << usage << "\n"
              << "(lumorix-studio " << command << " --help tells more)\n";
    return kUsage;
}

std::optional<int> startCommand(const char* command, const char* usage, const char* help, const Args& args,
                                const std::vector<std::string>& known, CommandLine& out) {
    if (wantsHelp(args)) {
        std::cout << help << kSignalHelp;
        return kOk;
    }
    std::string bad;
    if (!splitOptions(args, known, out.options, out.positional, bad)) return usageError(command, usage, bad);
    return std::nullopt;
}

bool splitOptions(const Args& args, const std::vector<std::string>& known, std::vector<std::string>& options,
                  Args& positional, std::string& bad) {
    auto takesValue = [&known](std::string_view name) -> std::optional<bool> {
        for (auto& k : known) {
            if (k == name) return false;
            if (k.size() == name.size() + 1 && k.back() == '=' && k.compare(0, name.size(), name) == 0) return true;
        }
        return std::nullopt;
    };
    // Every option is kept as "--name" or "--name=value", however it was written.
    auto keep = [&options](const std::string& name, const std::optional<std::string>& value, std::string&) {
        options.push_back(value ? name + "=" + *value : name);
        return true;
    };
    return util::splitGnuOptions(args, takesValue, keep, &positional, bad);
}

bool hasOption(const std::vector<std::string>& options, const std::string& name) {
    for (auto& o : options)
        if (o == name) return true;
    return false;
}

std::optional<std::string> optionValue(const std::vector<std::string>& options, const std::string& name) {
    for (auto& o : options)
        if (o.size() > name.size() && o.compare(0, name.size(), name) == 0 && o[name.size()] == '=')
            return o.substr(name.size() + 1);
    return std::nullopt;
}

std::optional<int> parseChunkNumber(const std::string& text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 255) return std::nullopt;
    return n;
}

std::string formatFinding(const Finding& f) {
    std::string where = f.chunk ? "chunk " + std::to_string(f.chunk) + ", offset " : "offset ";
    return where + std::to_string(f.offset) + ": " + f.message;
}

std::optional<LoadedDatafile> loadDatafile(const std::string& path, std::string& error) {
    LoadedDatafile d;
    if (!readFile(path, d.bytes, error)) return std::nullopt;
    d.layout = readDatafileLayout(d.bytes);
    return d;
}

}  // namespace studio::cli
