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
QIDX2NEW1=0
POS1=DC002800
ID2=2
QIDX1NEW2=-1
QIDX2NEW2=-1
POS2=A4012800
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
UID=421117308294981403
PRESETUID=5365743565631895003
USERADDR=
Von=1
Vfrequency=200
Vamplitude=0.300000011920929
Vsmooth amplitude=1
INDEXtype=3
Vphase=0

[PA-0frequencySE]
UID=2539769518667072987
PRESETUID=510957387252698203
USERADDR=

[PA-0amplitudeSE]
UID=4215970855775518171
PRESETUID=1455365252362952923
USERADDR=

[PA-0smooth amplitudeSE]
UID=85892849861033403
PRESETUID=5113383271375628763
USERADDR=

[PA-0typeSE]
UID=5153263905313945051
PRESETUID=540149451769985307
USERADDR=

[PA-0phaseSE]
UID=8978501625509796315
PRESETUID=6098447613778609627
USERADDR=

[PA-0syncSE]
UID=1014118349041395291
PRESETUID=4778868916707287515
USERADDR=

[PA-1]
UID=8343099840723878363
PRESETUID=5135944704797537755
USERADDR=
also visible in IB=0
edition enabled=1
is visible=0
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
background color=$00000000
hilited color=$00000000
fit size=1
round size=0
don't draw selection border=0
show caption=1
caption font color=$00000000
caption font size factor=0.600000023841858
caption align=1
caption V align=0
caption font bold=0
caption font italic=0
caption font underline=0
show header=0
header height=18
header color=$00000000
plain header=0
show toolbar=1
toolbar size factor=1
mouse over=0
selected=0
vertical lock=0
line color=$00000000
line width=1
mode fill=1
fill color=$00000000
fill opacity=0.25
show grid=1
show mouse cross=1
grid color=$00000000
full grid size=1
V divisions=2
H divisions=4
display value on mouse over=1
show selectors=1
selectors color=$00000000
selectors size=14
show selector caption=0
selectors font color=$00000000
selectors caption font size=0.400000005960464
saved in preset=1
fade preset=1
can be randomized=1
can be reset=1
calc plot bins if invisible=0
INDEXvisible=1
Vbypass=0
Vgain=0
Vfreq=488.536499023438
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
UID=8329459399247884763
PRESETUID=4165412821499853787
USERADDR=

[PA-1freqSE]
UID=7148203676747368923
PRESETUID=3694063508707287515
USERADDR=

[PA-1QSE]
UID=8864112369995844059
PRESETUID=768539887601995995
USERADDR=

[PA-1typeSE]
UID=4242946616082968027
PRESETUID=3808968358333460443
USERADDR=

[PA-1shelf gainSE]
UID=615412506702613467
PRESETUID=3705239290175032795
USERADDR=

[PA-1range freq minSE]
UID=8759586939672309211
PRESETUID=656569505048679899
USERADDR=

[PA-1range freq maxSE]
UID=6789211516779779547
PRESETUID=6819843404259776987
USERADDR=

[PA-1range Q minSE]
UID=3053171910810741211
PRESETUID=5576348519883971035
USERADDR=

[PA-1range Q maxSE]
UID=1453081120158152923
PRESETUID=4565766908091336155
USERADDR=

[PA-1CTRL]
UID=5577813115301135835
PRESETUID=1262017724041886171
VISIBLE=0

[PA-1CTRLSE]
UID=5577813115301135835
PRESETUID=1262017724041886171
also visible in IB=0
edition enabled=1
is visible=0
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
background color=$00000000
hilited color=$00000000
fit size=1
round size=0
don't draw selection border=0
show caption=1
caption font color=$00000000
caption font size factor=0.600000023841858
caption align=1
caption V align=0
caption font bold=0
caption font italic=0
caption font underline=0
show header=0
header height=18
header color=$00000000
plain header=0
show toolbar=1
toolbar size factor=1
mouse over=0
selected=0
vertical lock=0
line color=$00000000
line width=1
mode fill=1
fill color=$00000000
fill opacity=0.25
show grid=1
show mouse cross=1
grid color=$00000000
full grid size=1
V divisions=2
H divisions=4
display value on mouse over=1
show selectors=1
selectors color=$00000000
selectors size=14
show selector caption=0
selectors font color=$00000000
selectors caption font size=0.400000005960464
saved in preset=1
fade preset=1
can be randomized=1
can be reset=1

[PA-2]
UID=3551794026378912219
PRESETUID=8891108614470568411
USERADDR=

[PA-END]
CNT=3
WCNT=2
