/*
 * Supplies comma-separated list texts for choosing the fields of a MIDI show control message. The
 * device list is built at run time because its group part is optional, and there an item's
 * position is its byte. The other three are constants in which each item carries its value after
 * "=", because their positions and values do not match throughout. A comma inside a caption would
 * split it into two items.
 */
#pragma once
// The items of MIDI show control's lists, as list texts: the device byte
// (the item's index is the byte), the groups and the command formats (each
// item maps to its byte after "="), and the commands.
#include <string>

namespace tarvo {

// "device", "1" .. "111"; with the groups, then "group 1 ($70)" .. "group 15
// ($7E)" and "all-call ($7F)" (128 items).
inline std::string MSCDeviceItems(bool AWithGroups) {
    std::string r = "device";
    // The upper bound fixes the positions of what follows: groups 1 to 15 land on 112 to 126 ($70
    // to $7E) and all-call on 127 ($7F).
    for (int i = 1; i <= 111; ++i)
        r += "," + std::to_string(i);
    if (!AWithGroups) return r;
    const char* hex = "0123456789ABCDEF";
    // The second hex digit is one less than the group number: group 11 takes hex[10], "A", giving
    // $7A.
    for (int g = 1; g <= 15; ++g)
        r += ",group " + std::to_string(g) + " ($7" + std::string(1, hex[g - 1]) + ")";
    return r + ",all-call ($7F)";
}
// The first item is at position 0 but stands for 112, so the position must not be sent as the
// byte.
inline constexpr const char* MSCGroupItems =
    "group 1 ($70)=112,group 2 ($71)=113,group 3 ($72)=114,group 4 ($73)=115,group 5 ($74)=116,"
    "group 6 ($75)=117,group 7 ($76)=118,group 8 ($77)=119,group 9 ($78)=120,group 10 ($79)=121,"
    "group 11 ($7A)=122,group 12 ($7B)=123,group 13 ($7C)=124,group 14 ($7D)=125,group 15 ($7E)=126,";
// The values have gaps, such as 6 to 16 and 42 to 48. The hex in a caption and the decimal after
// "=" state the same number and must be changed together.
inline constexpr const char* MSCFormatItems =
    "category = 0,$01 lighting (general) = 1,$02 moving lights=2,$03 colour changers=3,$04 strobes=4,"
    "$05 lasers=5,$06 chasers=6,$10 sound (general)=16,$11 music=17,$12 cd players=18,$13 eprom playback=19,"
    "$14 audio tape machines=20,$15 intercoms=21,$16 amplifiers=22,$17 audio effects devices=23,"
    "$18 equalisers=24,$20 machinery (general)=32,$21 rigging=33,$22 flys=34,$23 lifts=35,$24 turntables=36,"
    "$25 trusses=37,$26 robots=38,$27 animation=39,$28 floats=40,$29 breakaways=41,$2A barges=42,"
    "$30 video (general)=48,$31 video tape machines=49,$32 video cassette machines=50,"
    "$33 video disc players=51,$34 video switchers=52,$35 video effects=53,$36 video character generators=54,"
    "$37 video still stores=55,$38 video monitors=56,$40 projection (general)=64,$41 film projectors=65,"
    "$42 slide projectors=66,$43 video projectors=67,$44 dissolvers=68,$45 shutter controls=69,"
    "$50 process control (general)=80,$51 hydraulic oil=81,$52 h20=82,$53 co2=83,$54 compressed air=84,"
    "$55 natural gas=85,$56 fog=86,$57 smoke=87,$58 cracked haze=88,$60 pyro (general)=96,$61 fireworks=97,"
    "$62 explosions=98,$63 flame=99,$64 smoke pots=100,$7F all-types=127";
// Values run without a gap up to 11 ($0B) and go on at 16 ($10), so from there on position and
// value differ.
inline constexpr const char* MSCCommandItems =
    "command=0,$01  GO=1,$02 STOP=2,$03 RESUME=3,$04 TIMED_GO=4,$05 LOAD=5,$06 SET=6,$07 FIRE=7,$08 ALL_OFF=8,"
    "$09 RESTORE=9,$0A RESET=10,$0B GO_OFF=11,$10 GO/JAM_CLOCK=16,$11 STANDBY_+=17,$12 STANDBY_-=18,"
    "$13 SEQUENCE_+=19,$14 SEQUENCE_-=20,$15 START_CLOCK=21,$16 STOP_CLOCK=22,$17 ZERO_CLOCK=23,"
    "$18 SET_CLOCK=24,$19 MTC_CHASE_ON=25,$1A MTC_CHASE_OFF=26,$1B OPEN_CUE_LIST=27,$1C CLOSE_CUE_LIST=28,"
    "$1D OPEN_CUE_PATH=29";

} // namespace tarvo
