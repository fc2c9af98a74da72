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
UID=6574377342193862131
PRESETUID=5446467932250671603
USERADDR=
Von=1
Vfrequency=200
Vamplitude=0.300000011920929
Vsmooth amplitude=1
INDEXtype=3
Vphase=0

[PA-0frequencySE]
UID=2882986671550326259
PRESETUID=6266516102750587379
USERADDR=

[PA-0amplitudeSE]
UID=4770181277457035763
PRESETUID=56480092506020291
USERADDR=

[PA-0smooth amplitudeSE]
UID=127125243414814595
PRESETUID=2407767910954142195
USERADDR=

[PA-0typeSE]
UID=6090262179000792563
PRESETUID=2091866929887311859
USERADDR=

[PA-0phaseSE]
UID=1201524031139304435
PRESETUID=7971903764542107123
USERADDR=

[PA-0syncSE]
UID=2645851263191097331
PRESETUID=5921664042898963955
USERADDR=

[PA-1]
UID=6340185821629561331
PRESETUID=1523538234727368691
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
UID=8917827367652011507
PRESETUID=6101329148258495987
USERADDR=

[PA-1freqSE]
UID=5593262659572184563
PRESETUID=1375957997221689075
USERADDR=

[PA-1QSE]
UID=2620695106299171827
PRESETUID=2272318034371677171
USERADDR=

[PA-1typeSE]
UID=4610063201687565299
PRESETUID=8280373827499131379
USERADDR=

[PA-1shelf gainSE]
UID=6795174355839905267
PRESETUID=4104223872100248563
USERADDR=

[PA-1range freq minSE]
UID=2280725303036077299
PRESETUID=249504425364813715
USERADDR=

[PA-1range freq maxSE]
UID=4478822610309506035
PRESETUID=4224892825567639539
USERADDR=

[PA-1range Q minSE]
UID=4109922046660079603
PRESETUID=3368600263370686963
USERADDR=

[PA-1range Q maxSE]
UID=8661982627925051891
PRESETUID=5722062987782626803
USERADDR=

[PA-1CTRL]
UID=8890796161437555187
PRESETUID=1844540476932701427
VISIBLE=1

[PA-1CTRLSE]
UID=8890796161437555187
PRESETUID=1844540476932701427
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
UID=9193836605412256243
PRESETUID=4250378327616887795
USERADDR=

[PA-END]
CNT=3
WCNT=2

[PA-CONTROLPANEL]
ENABLED=1

[PA-CONTROLPANELSE]
UID=472058861419213107
PRESETUID=2045341899396306675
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
UID=8609202058820228595
PRESETUID=8325059347090900467
USERADDR=

[PA-CONTROLPANELTBMINIMIZESE]
UID=6594321358910991859
PRESETUID=788301966516811891
USERADDR=

[PA-CONTROLPANELTBREDUCESE]
UID=4525436369149078003
PRESETUID=4730063346226680307
USERADDR=

[PA-CONTROLPANELTBPRESETSE]
UID=8869049618290565619
PRESETUID=1237978286250899187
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
