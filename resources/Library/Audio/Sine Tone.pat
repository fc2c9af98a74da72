[VERSION]
save version=124
tarvo version=VA6
date tarvo=240701

[PA-]
ENDMARK=1
PATCHTYPE=0
CNT=2
ID0=338
QIDX1NEW0=-1
QIDX2NEW0=-1
POS0=28002800
ID1=2
QIDX1NEW1=-1
QIDX2NEW1=-1
POS1=04012800
WCNT=1
W0=0000010001000000
WN0=out|audio in

[PA-INFO]
patch version=124
tarvo version=VA6
date tarvo=240701
filename=

[PA-0]
UID=5861337612552459840
PRESETUID=852127103349268800
USERADDR=
Von=1
Vfrequency=440
Vamplitude=0.5
Vsmooth amplitude=1
INDEXtype=0
Vphase=0

[PA-0frequencySE]
UID=1610560458693490752
PRESETUID=7451574240199597632
USERADDR=

[PA-0amplitudeSE]
UID=6414681380868848192
PRESETUID=7311280986273901120
USERADDR=

[PA-0smooth amplitudeSE]
UID=7198067465490250304
PRESETUID=7670702276251757120
USERADDR=

[PA-0typeSE]
UID=7001863647374401088
PRESETUID=511283580414919552
USERADDR=

[PA-0phaseSE]
UID=1347428650917109312
PRESETUID=550624721782422656
USERADDR=

[PA-0syncSE]
UID=39953643742380824
PRESETUID=8805369923180452416
USERADDR=

[PA-1]
UID=5971640346599141952
PRESETUID=2245654876748429632
USERADDR=

[PA-END]
CNT=2
WCNT=1

[PA-CONTROLPANEL]
ENABLED=1

[PA-CONTROLPANELSE]
UID=6509579117587899968
PRESETUID=4584547195598663232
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
UID=1109344810834053696
PRESETUID=65413365710501904
USERADDR=

[PA-CONTROLPANELTBMINIMIZESE]
UID=3982268952576298560
PRESETUID=1822583984535199296
USERADDR=

[PA-CONTROLPANELTBREDUCESE]
UID=3551926328958430784
PRESETUID=7088255777891082816
USERADDR=

[PA-CONTROLPANELTBPRESETSE]
UID=2934543419322261568
PRESETUID=7697722690517599808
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
