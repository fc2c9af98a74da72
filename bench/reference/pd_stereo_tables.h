#pragma once
// A Pure Data patch that plays a stereo file from the arrays L and R: its
// first objects load the file (a sub-patch, whose loadbang runs before the
// parent's, so the arrays are filled before the timing starts), the two
// tables and the parent's loadbang; then the players, whose outputs are
// summed by chains of [+~].
#include <string>
#include <vector>

namespace tarvo::bench {

struct TPdStereoPatch {
    std::vector<std::string> objs, conns;
    int loadbang = 3; // the parent's loadbang: it starts the players
    int sumL = -1, sumR = -1;

    explicit TPdStereoPatch(const std::string& Wav)
        : objs{"#N canvas 0 0 300 200 load 0;\n#X obj 10 10 loadbang;\n"
               "#X msg 10 40 read -resize " +
                   Wav +
                   " L R;\n#X obj 10 70 soundfiler;\n"
                   "#X connect 0 0 1 0;\n#X connect 1 0 2 0;\n#X restore 10 0 pd load;\n",
               "obj table L", "obj table R", "obj loadbang"} {}
    int obj(const std::string& s) {
        objs.push_back(s);
        return int(objs.size()) - 1;
    }
    void connect(int a, int o, int b, int i) {
        conns.push_back("#X connect " + std::to_string(a) + " " + std::to_string(o) + " " +
                        std::to_string(b) + " " + std::to_string(i) + ";");
    }
    // A pair of outputs joins the two sums.
    void Sum(int l, int r) {
        if (sumL < 0) {
            sumL = l;
            sumR = r;
            return;
        }
        const int al = obj("obj +~"), ar = obj("obj +~");
        connect(sumL, 0, al, 0);
        connect(l, 0, al, 1);
        connect(sumR, 0, ar, 0);
        connect(r, 0, ar, 1);
        sumL = al;
        sumR = ar;
    }
};

} // namespace tarvo::bench
