[VERSION]
save version=124
tarvo version=VA6
date tarvo=240701

[PA-]
ENDMARK=1
PATCHTYPE=0
CNT=3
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
WCNT=2
W0=0000010001000200
WN0=out|in 1
W1=0100040002000000
WN1=out 1|audio in

[PA-INFO]
patch version=124
tarvo version=VA6
date tarvo=240701
filename=

[PA-0]
UID=4358559732606012649
PRESETUID=9094555290628800745
USERADDR=
Von=1
Vfrequency=200
Vamplitude=0.300000011920929
Vsmooth amplitude=1
INDEXtype=3
Vphase=0

[PA-0frequencySE]
UID=3362461129862623465
PRESETUID=8925821928605974761
USERADDR=

[PA-0amplitudeSE]
UID=7845857615171285225
PRESETUID=8133572983156481257
USERADDR=

[PA-0smooth amplitudeSE]
UID=2873727490646059753
PRESETUID=6908789033413776617
USERADDR=

[PA-0typeSE]
UID=6636092996718294249
PRESETUID=6034193916426489065
USERADDR=

[PA-0phaseSE]
UID=774627260659874153
PRESETUID=1469902269742284265
USERADDR=

[PA-0syncSE]
UID=429730573696357545
PRESETUID=6068093912182563049
USERADDR=

[PA-1]
UID=2770724998886857961
PRESETUID=6672704879438769385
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
UID=4389431133591342313
PRESETUID=5475779358493855977
USERADDR=

[PA-1freqSE]
UID=2128541148702630377
PRESETUID=1144496511943393257
USERADDR=

[PA-1QSE]
UID=6506406756772911337
PRESETUID=4667685521652140265
USERADDR=

[PA-1typeSE]
UID=7284279675545109737
PRESETUID=8723767197892949225
USERADDR=

[PA-1shelf gainSE]
UID=3659323863296978665
PRESETUID=5004256155190329577
USERADDR=

[PA-1range freq minSE]
UID=3810942535608867049
PRESETUID=1486818650137368553
USERADDR=

[PA-1range freq maxSE]
UID=1715293659945999593
PRESETUID=1641175707091004393
USERADDR=

[PA-1range Q minSE]
UID=1760531056932761577
PRESETUID=2713824073215951593
USERADDR=

[PA-1range Q maxSE]
UID=8205087708804021481
PRESETUID=4815333522364497129
USERADDR=

[PA-1CTRL]
UID=461999464102331305
PRESETUID=4685747063275858153
VISIBLE=1

[PA-1CTRLSE]
UID=461999464102331305
PRESETUID=4685747063275858153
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
UID=8817801883977548009
PRESETUID=597625745323713257
USERADDR=

[PA-END]
CNT=3
WCNT=2

[PA-CONTROLPANEL]
ENABLED=1

[PA-CONTROLPANELSE]
UID=3438841084641168105
PRESETUID=2601069790901836521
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
UID=9085458726365560041
PRESETUID=1125126738099528809
USERADDR=

[PA-CONTROLPANELTBMINIMIZESE]
UID=8214404490629658857
PRESETUID=9220031733753001193
USERADDR=

[PA-CONTROLPANELTBREDUCESE]
UID=3874577624294342377
PRESETUID=1593225557649455337
USERADDR=

[PA-CONTROLPANELTBPRESETSE]
UID=3695732825419285737
PRESETUID=3731331041942940905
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
