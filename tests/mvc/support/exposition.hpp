#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

/// The Prometheus text format, read strictly enough to catch a malformed line: "# HELP name
/// text" and "# TYPE name type" lines, and samples "name{label="value",...} number". A sample
/// whose family (its name, or for a histogram the name without _bucket, _sum or _count) has no
/// HELP and TYPE line before it is an error too.
struct Exposition {
    std::map<std::string, std::string> help;  ///< by family name
    std::map<std::string, std::string> type;  ///< by family name
    std::map<std::string, double> samples;    ///< by the sample's text before the value
    std::vector<std::string> errors;          ///< the lines that do not parse, with why

    /// The value of the sample written `key` ("name{a=\"b\"}"), or nullopt.
    std::optional<double> Value(const std::string& key) const {
        const auto found = samples.find(key);
        if (found == samples.end()) return std::nullopt;
        return found->second;
    }

    static Exposition Parse(const std::string& text) {
        Exposition out;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty()) continue;
            if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) {
                const auto rest = line.substr(7);
                const auto space = rest.find(' ');
                const auto name = rest.substr(0, space);
                if (space == std::string::npos || !IsName(name)) {
                    out.errors.push_back("bad comment: " + line);
                    continue;
                }
                (line[2] == 'H' ? out.help : out.type)[name] = rest.substr(space + 1);
                continue;
            }
            if (line[0] == '#') continue;
            out.ReadSample(line);
        }
        return out;
    }

private:
    static bool IsName(const std::string& name) {
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
        for (char c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':') return false;
        }
        return true;
    }

    std::string FamilyOf(const std::string& name) const {
        for (const std::string suffix : {"_bucket", "_sum", "_count"}) {
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                const auto base = name.substr(0, name.size() - suffix.size());
                if (auto t = type.find(base); t != type.end() && t->second == "histogram") return base;
            }
        }
        return name;
    }

    void ReadSample(const std::string& line) {
        std::size_t at = 0;
        while (at < line.size() && line[at] != '{' && line[at] != ' ') ++at;
        const auto name = line.substr(0, at);
        if (!IsName(name)) return errors.push_back("bad name: " + line);
        if (at < line.size() && line[at] == '{') {
            // label="value" pairs, values with \\, \" and \n escapes
            ++at;
            while (at < line.size() && line[at] != '}') {
                const auto equals = line.find('=', at);
                if (equals == std::string::npos || !IsName(line.substr(at, equals - at)) || line[equals + 1] != '"') {
                    return errors.push_back("bad label: " + line);
                }
                at = equals + 2;
                while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
                if (at >= line.size()) return errors.push_back("unterminated label value: " + line);
                ++at;
                if (at < line.size() && line[at] == ',') ++at;
            }
            if (at >= line.size()) return errors.push_back("unterminated labels: " + line);
            ++at;
        }
        if (at >= line.size() || line[at] != ' ') return errors.push_back("no value: " + line);
        const auto value_text = line.substr(at + 1);
        char* end = nullptr;
        const double value = std::strtod(value_text.c_str(), &end);
        if (value_text.empty() || *end != '\0') return errors.push_back("bad value: " + line);
        const auto family = FamilyOf(name);
        if (!help.count(family) || !type.count(family)) return errors.push_back("no HELP or TYPE before: " + line);
        samples[line.substr(0, at)] = value;
    }
};

}  // namespace testing_support
