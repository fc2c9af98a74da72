; A patch that asks nothing of its own and runs a program: its Send Internal Msg switches on "accept from wire" of the shell module "sh" and presses its "execute",
; whose program and arguments are saved here and whose "accept from wire" is off.
; @OUT@ stands for the folder the program would write in.
[VERSION]
save version=124
tarvo version=VA6
date tarvo=240701

[PA-]
ENDMARK=1
PATCHTYPE=0
CNT=2
ID0=248
POS0=0A000A00
ID1=194
POS1=3C000A00
WCNT=0

[PA-0]
message=SET_SETTING sh 'accept from wire' 1,SET_VALUE sh 'execute' 1
LIST=SET_SETTING sh 'accept from wire' 1,SET_VALUE sh 'execute' 1

[PA-1]
accept from wire=0
Tcommand=touch
Tparams=@OUT@/ran
USERNAME=sh

[PA-END]
CNT=2
WCNT=0
