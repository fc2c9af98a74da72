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
UID=8709606202197039907
PRESETUID=850257499880192035
USERADDR=
Von=1
Vfrequency=200
Vamplitude=0.300000011920929
Vsmooth amplitude=1
INDEXtype=3
Vphase=0

[PA-0frequencySE]
UID=409234606271720419
PRESETUID=5325362618507434787
USERADDR=

[PA-0amplitudeSE]
UID=7494467270765558563
PRESETUID=8582693387407403811
USERADDR=

[PA-0smooth amplitudeSE]
UID=1831801247975443491
PRESETUID=2433952615614769443
USERADDR=

[PA-0typeSE]
UID=3436588376687573795
PRESETUID=3127174537374822179
USERADDR=

[PA-0phaseSE]
UID=1817783873140675875
PRESETUID=3070802420444882723
USERADDR=

[PA-0syncSE]
UID=3264316886193167651
PRESETUID=40225841519376611
USERADDR=

[PA-1]
UID=2999299278984121635
PRESETUID=7045970519995573027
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
UID=5547475020207513379
PRESETUID=7420334847605828387
USERADDR=

[PA-1freqSE]
UID=8531591372398548771
PRESETUID=3557472824941584163
USERADDR=

[PA-1QSE]
UID=4615359123851597603
PRESETUID=8053026929389454115
USERADDR=

[PA-1typeSE]
UID=3921249405749084963
PRESETUID=5669439774483644195
USERADDR=

[PA-1shelf gainSE]
UID=898805849632431395
PRESETUID=7595297544030123811
USERADDR=

[PA-1range freq minSE]
UID=8233015411548974883
PRESETUID=3907740926579773731
USERADDR=

[PA-1range freq maxSE]
UID=1277334764118647331
PRESETUID=5574811647760149283
USERADDR=

[PA-1range Q minSE]
UID=6568767563550440227
PRESETUID=8083504314753068835
USERADDR=

[PA-1range Q maxSE]
UID=5427097169502664483
PRESETUID=7002551999956671267
USERADDR=

[PA-1CTRL]
UID=6522941698035765027
PRESETUID=2488556046968813347
VISIBLE=1

[PA-1CTRLSE]
UID=6522941698035765027
PRESETUID=2488556046968813347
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
UID=8067946191041976099
PRESETUID=7146976324947889955
USERADDR=

[PA-3]
UID=3381924887365002019
PRESETUID=6487453704425580323
USERADDR=

[PA-END]
CNT=4
WCNT=3

[PA-CONTROLPANEL]
ENABLED=1

[PA-CONTROLPANELSE]
UID=3582116656973098787
PRESETUID=8477626832265230115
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
UID=5923352153898823459
PRESETUID=4293576116239938339
USERADDR=

[PA-CONTROLPANELTBMINIMIZESE]
UID=7793905506091092771
PRESETUID=706042776013226403
USERADDR=

[PA-CONTROLPANELTBREDUCESE]
UID=6580814399337282339
PRESETUID=3693372799990571811
USERADDR=

[PA-CONTROLPANELTBPRESETSE]
UID=3022767324232090915
PRESETUID=4633795325947799331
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
