#pragma once
// Reads the reference data that tests/dsp/make_reference.py wrote from scipy:
// records of a head line ("case <words>") and lines "<key> <numbers>".
#include <gtest/gtest.h>

#include <complex>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo::dsp::test {

struct TReference {
    std::vector<std::string> Head; // the words after "case"
    std::map<std::string, std::vector<double>> Values;

    const std::vector<double>& operator[](const std::string& Key) const { return Values.at(Key); }
    std::string Describe() const {
        std::string s;
        for (const std::string& w : Head)
            s += w + " ";
        return s;
    }
};

inline std::vector<TReference> ReadReference(const std::string& Name) {
    std::ifstream in(std::string(TARVO_TEST_SOURCE_DIR) + "/tests/dsp/reference/" + Name);
    EXPECT_TRUE(in.good()) << "reference file missing: " << Name;
    std::vector<TReference> records;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "case") {
            records.emplace_back();
            for (std::string w; words >> w;)
                records.back().Head.push_back(w);
        } else if (!key.empty() && !records.empty()) {
            std::vector<double>& v = records.back().Values[key];
            for (double d; words >> d;)
                v.push_back(d);
        }
    }
    return records;
}

// The largest magnitude of a set, at least 1: tolerances scale with it.
inline double Scale(const std::vector<double>& Values) {
    double m = 1;
    for (double v : Values)
        m = std::max(m, std::fabs(v));
    return m;
}

// The angle a − b brought into (−π, π].
inline double AngleDifference(double a, double b) { return std::remainder(a - b, 2 * M_PI); }

} // namespace tarvo::dsp::test
