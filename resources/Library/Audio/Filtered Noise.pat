[VERSION]
save version=124
tarvo version=VA6
date tarvo=240701

[PA-]
ENDMARK=1
PATCHTYPE=0
CNT=4
ID0=338
QIDX1NEW0=-1
QIDX2NEW0=-1
POS0=28002800
ID1=326
QIDX1NEW1=2
QIDX2NEW1=-1
POS1=C8002800
ID2=2
QIDX1NEW2=-1
QIDX2NEW2=-1
POS2=90012800
ID3=2
QIDX1NEW3=-1
QIDX2NEW3=-1
POS3=90019600
WCNT=3
W0=0000010001000200
WN0=out|in 1
W1=0100040002000000
WN1=out 1|audio in
W2=0100040003000000
WN2=out 1|audio in

[PA-INFO]
patch version=124
tarvo version=VA6
date tarvo=240701
filename=

[PA-0]
UID=8108959263687587733
PRESETUID=4509088726715415957
USERADDR=
Von=1
Vfrequency=200
Vamplitude=0.300000011920929
Vsmooth amplitude=1
INDEXtype=3
Vphase=0

[PA-0frequencySE]
UID=2810588592385039765
PRESETUID=7620986158086197141
USERADDR=

[PA-0amplitudeSE]
UID=677325488557129877
PRESETUID=6237076594196193173
USERADDR=

[PA-0smooth amplitudeSE]
UID=2727774715810695061
PRESETUID=2541203385808116117
USERADDR=

[PA-0typeSE]
UID=7472658050468465557
PRESETUID=3921455547968432021
USERADDR=

[PA-0phaseSE]
UID=3657450800141899669
PRESETUID=2267966324573373333
USERADDR=

[PA-0syncSE]
UID=5942592550258823061
PRESETUID=3278978770447722901
USERADDR=

[PA-1]
UID=3762604098753981333
PRESETUID=8965101891227139989
USERADDR=
also visible in IB=0
edition enabled=1
is visible=1
ignored in parent global color=0
on top=0
opacity=1
blur softness=0
vertical=0
rotation angle=0
zoom scale=1
can zoom=0
left=2
top=24
width=160
height=77
resize grip enabled=1
IB left=0
IB top=0
IB width=0
IB height=0
location left=32345
location top=32345
location width=0
location height=0
memo minimized in IB=0
memo minimized=0
memo reduced=0
floating x=0
floating y=0
floating content parent X=1
floating content parent Y=1
resizable left=0
resizable right=0
resizable top=0
resizable bottom=0
ignored in physical engine=0
collide=0
collide info=0
speed x=0
speed y=0
angular speed=0
transparent=0
background color=$FF3B3B3B
hilited color=$FF88E6B6
fit size=1
round size=0
don't draw selection border=0
show caption=1
caption font color=$FFE6E6E6
caption font size factor=0.600000023841858
caption align=1
caption V align=0
caption font bold=0
caption font italic=0
caption font underline=0
show header=0
header height=18
header color=$FF42D78C
plain header=0
show toolbar=1
toolbar size factor=1
mouse over=0
selected=0
vertical lock=0
line color=$FF42D78C
line width=1
mode fill=1
fill color=$FF428262
fill opacity=0.25
show grid=1
show mouse cross=1
grid color=$FF4A4A4A
full grid size=1
V divisions=2
H divisions=4
display value on mouse over=1
show selectors=1
selectors color=$FF42D78C
selectors size=14
show selector caption=0
selectors font color=$FFE6E6E6
selectors caption font size=0.400000005960464
saved in preset=1
fade preset=1
can be randomized=1
can be reset=1
calc plot bins if invisible=0
INDEXvisible=1
Vbypass=0
Vgain=0
Vfreq=490
VQ=0.600000083446503
INDEXtype=0
Vshelf gain=0
Tcaption=
Vrange freq min=20
Vrange freq max=22500
Vrange Q min=0.300000011920929
Vrange Q max=400
Vbins size=256
Vallow drop=0
INDEXadditional container=0

[PA-1gainSE]
UID=6486320735834081173
PRESETUID=6555511027308620693
USERADDR=

[PA-1freqSE]
UID=2290342168146871701
PRESETUID=5733954821512656789
USERADDR=

[PA-1QSE]
UID=9133552291119628181
PRESETUID=8252693047032704917
USERADDR=

[PA-1typeSE]
UID=3044323810108234645
PRESETUID=348672131537503701
USERADDR=

[PA-1shelf gainSE]
UID=8794194384971143061
PRESETUID=4503076834514481045
USERADDR=

[PA-1range freq minSE]
UID=5776037624369989525
PRESETUID=6522167613827330965
USERADDR=

[PA-1range freq maxSE]
UID=7005221765383613333
PRESETUID=7599012701982152597
USERADDR=

[PA-1range Q minSE]
UID=8912737171454778261
PRESETUID=5172333078578829205
USERADDR=

[PA-1range Q maxSE]
UID=7565033076033179541
PRESETUID=6093770536543625109
USERADDR=

[PA-1CTRL]
UID=5953390120779342805
PRESETUID=101645357255292821
VISIBLE=1

[PA-1CTRLSE]
UID=5953390120779342805
PRESETUID=101645357255292821
also visible in IB=0
edition enabled=1
is visible=1
ignored in parent global color=0
on top=0
opacity=1
blur softness=0
vertical=0
rotation angle=0
zoom scale=1
can zoom=0
left=2
top=24
width=160
height=77
resize grip enabled=1
IB left=0
IB top=0
IB width=0
IB height=0
location left=32345
location top=32345
location width=0
location height=0
memo minimized in IB=0
memo minimized=0
memo reduced=0
floating x=0
floating y=0
floating content parent X=1
floating content parent Y=1
resizable left=0
resizable right=0
resizable top=0
resizable bottom=0
ignored in physical engine=0
collide=0
collide info=0
speed x=0
speed y=0
angular speed=0
transparent=0
background color=$FF3B3B3B
hilited color=$FF88E6B6
fit size=1
round size=0
don't draw selection border=0
show caption=1
caption font color=$FFE6E6E6
caption font size factor=0.600000023841858
caption align=1
caption V align=0
caption font bold=0
caption font italic=0
caption font underline=0
show header=0
header height=18
header color=$FF42D78C
plain header=0
show toolbar=1
toolbar size factor=1
mouse over=0
selected=0
vertical lock=0
line color=$FF42D78C
line width=1
mode fill=1
fill color=$FF428262
fill opacity=0.25
show grid=1
show mouse cross=1
grid color=$FF4A4A4A
full grid size=1
V divisions=2
H divisions=4
display value on mouse over=1
show selectors=1
selectors color=$FF42D78C
selectors size=14
show selector caption=0
selectors font color=$FFE6E6E6
selectors caption font size=0.400000005960464
saved in preset=1
fade preset=1
can be randomized=1
can be reset=1

[PA-2]
UID=4815228626277453781
PRESETUID=4455433372984112597
USERADDR=

[PA-3]
UID=7676882825263378389
PRESETUID=4716249527887587285
USERADDR=

[PA-END]
CNT=4
WCNT=3

[PA-CONTROLPANEL]
ENABLED=1

[PA-CONTROLPANELSE]
UID=7798270927356638101
PRESETUID=711435890988530453
also visible in IB=0
enabled=1
is visible=1
ignored in parent global color=0
snapshot name=TARVO_CONTROL_PANEL
on top=0
opacity=1
zoom scale=1
can zoom=1
left=0
top=0
resize grip enabled=1
IB left=0
IB top=0
IB width=0
IB height=0
location left=32345
location top=32345
location width=0
location height=0
memo minimized in IB=0
memo minimized=0
memo reduced=0
resizable left=0
resizable right=0
resizable top=0
resizable bottom=0
transparent=0
background color=$FF3B3B3B
hilited color=$FF999999
fit size=1
round size=0
don't draw selection border=0
show caption=1
caption font color=$FFE6E6E6
caption font size factor=0.600000023841858
caption align=1
caption V align=0
caption font bold=0
caption font italic=0
caption font underline=0
show header=1
header height=18
header color=$00000000
plain header=0
show toolbar=1
toolbar size factor=1
minimized=0
HeightBeforeMinimize=0
WidthBeforeMinimize=0
snap to grid=1
grid size=2
auto resize=1
auto resize margin=2
show H scroller=1
H scroller height=14
H scroller color=$FF767676
H scroller back color=$00000000
H scroller opacity=1

[PA-CONTROLPANELTBENABLESE]
UID=3503096622833630101
PRESETUID=3683661060776317845
USERADDR=

[PA-CONTROLPANELTBMINIMIZESE]
UID=2057860959490384021
PRESETUID=8715683016900115349
USERADDR=

[PA-CONTROLPANELTBREDUCESE]
UID=6955568489315657621
PRESETUID=6894661852416293781
USERADDR=

[PA-CONTROLPANELTBPRESETSE]
UID=3536272181663319957
PRESETUID=771761981571385749
USERADDR=
remote active=1
active mode=0
inverse=0
mode=2
channel=1
control type=0
control num=0
motorized=0
mackie mode=0
soft take over=0
short cut=0
key mode=1
mouse mode=1
time code ON=0
time code OFF=0
osc tag order=1
osc mode=0
osc feedback=0
osc feedback port=2002
dmx universe=0
dmx channel=0

[PA-MODULARWIRES]
CNT=0
