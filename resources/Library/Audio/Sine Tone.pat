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
UID=7522731893639466685
PRESETUID=7279895772271876797
USERADDR=
Von=1
Vfrequency=440
Vamplitude=0.5
Vsmooth amplitude=1
INDEXtype=0
Vphase=0

[PA-0frequencySE]
UID=6905532350920733373
PRESETUID=3351157497803099837
USERADDR=

[PA-0amplitudeSE]
UID=5031557446566834877
PRESETUID=8233545232911123133
USERADDR=

[PA-0smooth amplitudeSE]
UID=6685060566174691005
PRESETUID=2678465981278016189
USERADDR=

[PA-0typeSE]
UID=8051393376473071293
PRESETUID=9111605728944331453
USERADDR=

[PA-0phaseSE]
UID=2080187104147025597
PRESETUID=3211636022489476285
USERADDR=

[PA-0syncSE]
UID=6574484427953484477
PRESETUID=1475030490216313533
USERADDR=

[PA-1]
UID=49553014188819677
PRESETUID=5265731273773369021
USERADDR=

[PA-2]
UID=4661318170207064765
PRESETUID=2850318819611287229
USERADDR=

[PA-END]
CNT=3
WCNT=2

[PA-CONTROLPANEL]
ENABLED=1

[PA-CONTROLPANELSE]
UID=6645673091565281981
PRESETUID=1298542152277332669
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
UID=3139071663993423549
PRESETUID=3526180797998559421
USERADDR=

[PA-CONTROLPANELTBMINIMIZESE]
UID=3039645525056912061
PRESETUID=476561494235800509
USERADDR=

[PA-CONTROLPANELTBREDUCESE]
UID=941951447702696125
PRESETUID=6249242186026372797
USERADDR=

[PA-CONTROLPANELTBPRESETSE]
UID=3516170481792862909
PRESETUID=1349638223149572797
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
