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
ID1=2
QIDX1NEW1=-1
QIDX2NEW1=-1
POS1=04012800
ID2=2
QIDX1NEW2=-1
QIDX2NEW2=-1
POS2=04019600
WCNT=2
W0=0000010001000000
WN0=out|audio in
W1=0000010002000000
WN1=out|audio in

[PA-INFO]
patch version=124
tarvo version=VA6
date tarvo=240701
filename=

[PA-0]
UID=8003927818219826403
PRESETUID=5616715820900009187
USERADDR=
Von=1
Vfrequency=440
Vamplitude=0.5
Vsmooth amplitude=1
INDEXtype=0
Vphase=0

[PA-0frequencySE]
UID=7902353832927989987
PRESETUID=3018338868346532579
USERADDR=

[PA-0amplitudeSE]
UID=4246809817021647587
PRESETUID=7565094747026360547
USERADDR=

[PA-0smooth amplitudeSE]
UID=5435770495064715491
PRESETUID=5169106254061763
USERADDR=

[PA-0typeSE]
UID=4529809083890729699
PRESETUID=7360561628311689443
USERADDR=

[PA-0phaseSE]
UID=2206241431128081635
PRESETUID=8736382105421209827
USERADDR=

[PA-0syncSE]
UID=1356710957915697379
PRESETUID=3587294346632398563
USERADDR=

[PA-1]
UID=4336151131152401635
PRESETUID=2815877682369522915
USERADDR=

[PA-2]
UID=945465086138152931
PRESETUID=732809586364233827
USERADDR=

[PA-END]
CNT=3
WCNT=2

[PA-CONTROLPANEL]
ENABLED=1

[PA-CONTROLPANELSE]
UID=4445161656188993251
PRESETUID=4173529134681254115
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
UID=3885742859834218723
PRESETUID=8867227979953659107
USERADDR=

[PA-CONTROLPANELTBMINIMIZESE]
UID=581762219658877795
PRESETUID=3225596418060763875
USERADDR=

[PA-CONTROLPANELTBREDUCESE]
UID=7244144546439052515
PRESETUID=7177890575939525859
USERADDR=

[PA-CONTROLPANELTBPRESETSE]
UID=6567534354401187043
PRESETUID=5403235287227529443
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
