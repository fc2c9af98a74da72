// The host interface: its declarations in their order, the bindings of the
// host routines and the interface compiled once for the process.
#include "platform/script/uScriptHostInterface.h"
#include "platform/script/uScriptCompilerImpl.h"

#include <array>
#include <cctype>
#include <map>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tarvo {

namespace {

using R = TScriptHostRoutine;

// Selects how DeclareHostInterface handles a row. rkText rows are script source, and rkHost rows
// are headers bound to a native thunk. rkVars and rkPlatform mark the places where the global
// variables and the platform constant are declared, since their contents are not in the table.
enum TRowKind : uint8_t { rkText, rkHost, rkVars, rkPlatform };

// One declaration step. The row's index is also its identity: the same number selects its shape in
// gShapes and its thunk in kThunks. Rows are declared in table order, and later rows use names
// from earlier ones, as TParameter.Scale calls SetScale, so a row should not be moved without
// checking what it refers to.
struct TRow {
    TRowKind Kind;
    // Null for rkVars and rkPlatform rows, so code that walks the whole table must test it before
    // use.
    const char* Text;
    // Read only through the thunk of an rkHost row. The other kinds carry TimeMS as a filler, and
    // their thunks are never handed to the compiler.
    TScriptHostRoutine Routine;
};

// Texts exactly as scripts have always been given them, blanks included.
const TRow kRows[] = {
    // 1
    {rkText, "type TuTarvoObject = pointer;", R::TimeMS},
    {rkText, "type TMIDI = record Channel : integer; Msg : integer; Data1 : integer; Data2 : integer; end;", R::TimeMS},
    {rkText, "type TParameter = integer;", R::TimeMS},
    {rkText, "type real = Single;", R::TimeMS},
    {rkText, "type float = Single;", R::TimeMS},
    {rkText, "type DWord = uint32;", R::TimeMS},
    {rkText, "type TAlphaColor = uint32;", R::TimeMS},
    {rkText, "type PSingle = ^Single;", R::TimeMS},
    {rkText, "type PFloat = ^Single;", R::TimeMS},
    {rkText, "type TScale = (lsLinear,lsLog,lsExp);", R::TimeMS},
    {rkText, "type TParamIOType = int32;", R::TimeMS},
    {rkText, "const pioInput=0;", R::TimeMS},
    {rkText, "const pioOutput=1;", R::TimeMS},
    {rkText, "const pioBoth=2;", R::TimeMS},
    {rkText, "const pioNone=3;", R::TimeMS},
    {rkText, "type TParamType = int32;", R::TimeMS},
    {rkText, "const ptTextField=0;", R::TimeMS},
    {rkText, "const ptColor=1;", R::TimeMS},
    {rkText, "const ptMIDI=2;", R::TimeMS},
    {rkText, "const ptGainFader=3;", R::TimeMS},
    {rkText, "const ptAudio=4;", R::TimeMS},
    {rkText, "const ptDataField=5;", R::TimeMS},
    {rkText, "const ptDataFader=6;", R::TimeMS},
    {rkText, "const ptButton=7;", R::TimeMS},
    {rkText, "const ptListBox=8;", R::TimeMS},
    {rkText, "const ptSwitch=9;", R::TimeMS},
    {rkText, "const ptArray=10;", R::TimeMS},
    {rkText, "const ptIpAddress=11;", R::TimeMS},
    {rkText, "const ptSmpte=12;", R::TimeMS},
    {rkText, "const ptTimecode=12;", R::TimeMS},
    {rkText, "const ptMIDINoteFader=13;", R::TimeMS},
    {rkText, "const ptPointerBitMap=14;", R::TimeMS},
    {rkText, "const ptPointer=15;", R::TimeMS},
    {rkText, "const ptLed=16;", R::TimeMS},
    {rkText, "const ptChooseFolder=17;", R::TimeMS},
    {rkText, "const ptRightLed=18;", R::TimeMS},
    {rkText, "const ptTriggerLed=19;", R::TimeMS},
    {rkText, "const ptFileName=20;", R::TimeMS},
    {rkText, "const ptBitwise=21;", R::TimeMS},
    {rkText, "type TPlatform = (plWindowsIntel,plWindowsARM,plMacOSIntel,plMacOSARM,plLinuxIntel,plLinuxARM,plIOSARM,plAndroidARM);", R::TimeMS},
    {rkText, "type TMouseButton = (mbLeft, mbRight, mbMiddle);", R::TimeMS},
    {rkText, "type TShiftState = set of (ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen, ssCommand, ssHorizontal);", R::TimeMS},
    {rkText, "const my_ident=$56565789;", R::TimeMS},
    {rkPlatform, nullptr, R::TimeMS},
    {rkText, "type TStringList = record  SL : pointer; end;", R::TimeMS},
    // 2
    {rkVars, nullptr, R::TimeMS},
    // 3
    {rkHost, "function TimeMS: double; overload;", R::TimeMS},
    {rkHost, "function  GetTimecodePos:double;", R::GetTimecodePos},
    {rkHost, "procedure SetTimecodePos(pos:double);", R::SetTimecodePos},
    {rkHost, "function Log(d: Extended): Extended;", R::Log},
    // 4
    {rkText, "function MinS(A,B:double):double;begin if A<B then result := A else result := B; end;", R::TimeMS},
    {rkText, "function MaxS(A,B:double):double;begin if A>B then result := A else result := B; end;", R::TimeMS},
    {rkText, "function MinI(A,B:integer):integer;begin if A<B then result := A else result := B; end;", R::TimeMS},
    {rkText, "function MaxI(A,B:integer):integer;begin if A>B then result := A else result := B; end;", R::TimeMS},
    {rkText, "procedure incptr(var P:pointer);begin inc(P); end;", R::TimeMS},
    // 5
    {rkHost, "procedure writeln(s: string);overload;", R::Writeln},
    {rkHost, "procedure writeln(s1,s2: string);overload;", R::Writeln},
    {rkHost, "procedure write(s: string);", R::Writeln},
    // 6
    {rkText, "procedure iTrace(Value:integer); begin writeln(inttostr(value)); end;", R::TimeMS},
    {rkText, "procedure fTrace(Value:extended); begin writeln(floattostr(value)); end;", R::TimeMS},
    {rkText, "procedure sTrace(Value:string); begin writeln(value); end;", R::TimeMS},
    {rkText, "procedure Trace(Value:integer); overload;begin writeln(inttostr(value)); end;", R::TimeMS},
    {rkText, "procedure Trace(Value:extended); overload; begin writeln(floattostr(value)); end;", R::TimeMS},
    {rkText, "procedure Trace(Value:string); overload; begin writeln(value); end;", R::TimeMS},
    {rkText, "procedure Trace(Value:variant); overload; begin writeln(value); end;", R::TimeMS},
    {rkText, "procedure Trace(s:String;Value:variant); overload; begin writeln(s,value); end;", R::TimeMS},
    // 7
    {rkHost, "function  ExtractFileName(filename:String):string;", R::ExtractFileName},
    {rkHost, "function  ExtractFileDir(filename:String):string;", R::ExtractFileDir},
    {rkHost, "function  ExtractFileExt(filename:String):string;", R::ExtractFileExt},
    {rkHost, "function  SubFileExt(filename:String):string;", R::SubFileExt},
    {rkHost, "procedure CreateDir(dir:String);", R::CreateDir},
    {rkHost, "function  PathDelim:string;", R::PathDelim},
    {rkHost, "function  GetApplicationPath:string;", R::GetApplicationPath},
    // 8
    {rkHost, "procedure SetModuleColor (val: uint32);", R::SetModuleColor},
    {rkHost, "procedure ModuleColor (val: uint32);", R::SetModuleColor},
    {rkHost, "function CreateParam(Caption: string; Typ: TParamType):TParameter; overload;", R::CreateParam},
    {rkHost, "function CreateParam(Caption: string; Typ: TParamType; IO:TParamIOType):TParameter; overload;", R::CreateParam},
    {rkHost, "procedure SetIsInput(Param: TParameter; val: boolean); ", R::SetIsInput},
    {rkHost, "procedure SetIsOutput(Param: integer; val: boolean);", R::SetIsOutput},
    {rkHost, "procedure SetMin(Param: TParameter; val: single);", R::SetMin},
    {rkHost, "procedure SetMax(Param: TParameter; val: single);", R::SetMax},
    {rkHost, "procedure SetMinMaxNoLimit(Param: TParameter);overload;", R::SetMinMaxNoLimit},
    {rkHost, "procedure SetMinMaxNoLimit(Param: TParameter;val:boolean);overload;", R::SetMinMaxNoLimit},
    {rkHost, "procedure SetScale(Param: TParameter; val: TScale);", R::SetScale},
    {rkHost, "procedure SetColor(Param: TParameter; val: TAlphaColor);", R::SetColor},
    {rkHost, "procedure SetOffColor(Param: TParameter; val: TAlphaColor);", R::SetOffColor},
    {rkHost, "procedure SetSymbol(Param: TParameter; val: string);", R::SetSymbol},
    {rkHost, "procedure SetFormat(Param: TParameter; val: string);", R::SetFormat},
    {rkHost, "procedure SetDefaultValue(Param: TParameter; val: single);", R::SetDefaultValue},
    // 9
    {rkHost, "procedure SetValue(Param: TParameter; val: single);", R::SetValue},
    // 10
    {rkText, "procedure TParameter.Scale(val:TScale); begin SetScale(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.Color(val:TAlphaColor); begin SetColor(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.OffColor(val:TAlphaColor); begin SetOffColor(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.Symbol(val:string); begin SetSymbol(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.Format(val:string); begin SetFormat(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.DefaultValue(val:single); begin SetDefaultValue(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.IsInput(val:boolean); begin SetIsInput(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.IsOutput(val:boolean);  begin SetIsOutput(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.Min(val:single);  begin SetMin(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.Max(val:single);  begin SetMax(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.MinMaxNoLimit(val:boolean); overload; begin SetMinMaxNoLimit(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.MinMaxNoLimit; overload; begin SetMinMaxNoLimit(self,true); end;", R::TimeMS},
    // 11
    {rkHost, "procedure SetSavedName(Param: TParameter; val: string);", R::SetSavedName},
    {rkHost, "procedure SetCaption(Param: TParameter; val: string);", R::SetCaption},
    {rkHost, "procedure SetVisible(Param: TParameter; val: boolean);", R::SetVisible},
    {rkHost, "procedure SetReadOnly(Param: TParameter; val: boolean);", R::SetReadOnly},
    {rkHost, "procedure SetFastCallBack(Param: TParameter; val: boolean);", R::SetFastCallBack},
    {rkHost, "procedure SetDontSave(Param: TParameter; val: boolean);", R::SetDontSave},
    {rkHost, "procedure SetIsSeparator(Param: TParameter; val: boolean);", R::SetIsSeparator},
    {rkHost, "procedure SetListBoxString(Param: TParameter; val: string);", R::SetListBoxString},
    // 12
    {rkHost, "procedure SetStringValue\t(Param: TParameter; val: string);", R::SetStringValue},
    // 13
    {rkText, "procedure TParameter.SavedName(val:string); begin SetSavedName(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.Caption(val:string); begin SetCaption(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.Visible(val:boolean); begin SetVisible(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.ReadOnly(val:boolean); begin SetReadOnly(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.FastCallBack(val:boolean); begin SetFastCallback(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.DontSave(val:boolean); begin SetDontSave(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.IsSeparator(val:boolean); begin SetIsSeparator(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.ListBoxString(val:string); begin SetListBoxString(self,val); end;", R::TimeMS},
    {rkText, "procedure TParameter.StringValue(val:string); begin SetStringValue(self,val); end;", R::TimeMS},
    // 14
    {rkHost, "function GetdataPointer(Param:TParameter): psingle;", R::GetdataPointer},
    {rkHost, "function  GetValue(Param: TParameter):single;", R::GetValue},
    {rkHost, "function  GetStringValue(Param: TParameter) : string;", R::GetStringValue},
    {rkHost, "procedure SetLength(Param:   TParameter; val: integer);", R::SetLength},
    {rkHost, "function  GetLength(Param:   TParameter):integer;", R::GetLength},
    {rkHost, "procedure SetDataArrayValue  (Param : TParameter;I: integer; val: single);", R::SetDataArrayValue},
    {rkHost, "function  GetDataArrayValue  (Param : TParameter;I: integer): single;", R::GetDataArrayValue},
    {rkHost, "procedure SetColorArrayValue  (Param : TParameter;I: integer; val: TAlphaColor);", R::SetDataArrayValue},
    {rkHost, "function  GetColorArrayValue  (Param : TParameter;I: integer): TAlphaColor;", R::GetDataArrayValue},
    {rkHost, "procedure SetMIDIArrayValue  (Param:TParameter;I: integer; val: TMIDI);", R::SetMIDIArrayValue},
    {rkHost, "procedure GetMIDIArrayValue  (Param:TParameter;I: integer; var val:TMIDI)", R::GetMIDIArrayValue},
    // 15
    {rkText, "function TParameter.equal1:boolean; begin result := (GetValue(self)=1.0); end;", R::TimeMS},
    {rkText, "function TParameter.equal0:boolean; begin result := (GetValue(self)=0.0); end;", R::TimeMS},
    {rkText, "function TParameter.asPointer:pfloat; begin if GetLength(self)>0 then result := GetdataPointer(self) else result := nil; end;", R::TimeMS},
    {rkText, "procedure TParameter.asInteger(val:integer); overload; begin SetValue(self,val); end;", R::TimeMS},
    {rkText, "function TParameter.asInteger:integer; overload; begin result := round(GetValue(self)); end;", R::TimeMS},
    {rkText, "procedure TParameter.asFloat(val:single); overload; begin SetValue(self,val); end;", R::TimeMS},
    {rkText, "function TParameter.asFloat:single; overload; begin result := GetValue(self); end;", R::TimeMS},
    {rkText, "procedure TParameter.asString(val:string); overload; begin SetStringValue(self,val); end;", R::TimeMS},
    {rkText, "function TParameter.asString:string; overload; begin result := GetStringValue(self); end;", R::TimeMS},
    {rkText, "procedure TParameter.asMidi(i:integer;val:TMIDI); overload; begin SetMIDIArrayValue(self,i,val); end;", R::TimeMS},
    {rkText, "function TParameter.asMidi(i:integer):TMIDI; overload; begin GetMIDIArrayValue(self,i,result); end;", R::TimeMS},
    {rkText, "procedure TParameter.asArray(i:integer;val:single); overload; begin SetDataArrayValue(self,i,val); end;", R::TimeMS},
    {rkText, "function TParameter.asArray(i:integer):single; overload; begin result := GetDataArrayValue(self,i); end;", R::TimeMS},
    {rkText, "procedure TParameter.asColor(val:TAlphaColor); overload; begin SetColorArrayValue(self,0,val); end;", R::TimeMS},
    {rkText, "function TParameter.asColor:TAlphaColor; overload; begin result := GetColorArrayValue(self,0); end;", R::TimeMS},
    {rkText, "procedure TParameter.asBitWise(val:uInt32); overload; begin SetColorArrayValue(self,0,val); end;", R::TimeMS},
    {rkText, "function TParameter.asBitWise:uInt32; overload; begin result := GetColorArrayValue(self,0); end;", R::TimeMS},
    {rkText, "procedure TParameter.Length(l:integer); overload; begin SetLength(self,l); end;", R::TimeMS},
    {rkText, "function TParameter.Length:integer; overload; begin result := GetLength(self); end;", R::TimeMS},
    // 16
    {rkHost, "procedure SendTarvoMsg(const Msg: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendTarvoMsg(const Msg,Arg1: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendTarvoMsg(const Msg,Arg1,Arg2: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendTarvoMsg(const Msg,Arg1,Arg2,Arg3: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendTarvoMsg(const Msg,Arg1,Arg2,Arg3,Arg4: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendTarvoMsg(const Msg,Arg1,Arg2,Arg3,Arg4,Arg5: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg(const Msg: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg(const Msg,Arg1: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg(const Msg,Arg1,Arg2: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg(const Msg,Arg1,Arg2,Arg3: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg(const Msg,Arg1,Arg2,Arg3,Arg4: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg(const Msg,Arg1,Arg2,Arg3,Arg4,Arg5: String);overload;", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg1(const Msg: String);", R::SendInternalMsg1},
    {rkHost, "procedure SendInternalMsg2(const Msg,Arg1: String);", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg3(const Msg,Arg1,Arg2: String);", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg4(const Msg,Arg1,Arg2,Arg3: String);", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg5(const Msg,Arg1,Arg2,Arg3,Arg4: String);", R::SendTarvoMsg},
    {rkHost, "procedure SendInternalMsg6(const Msg,Arg1,Arg2,Arg3,Arg4,Arg5: String);", R::SendTarvoMsg},
    {rkHost, "function GetVariableString(const name:String): String;", R::GetVariableString},
    {rkHost, "function GetVariableInteger(const name:String): integer;", R::GetVariableInteger},
    {rkHost, "function GetVariableFloat(const name:String): single;", R::GetVariableFloat},
    // 17
    {rkText, "function TAlphaColor.A:integer; overload; begin result := (self and $FF000000) shr 24; end;", R::TimeMS},
    {rkText, "procedure TAlphaColor.A (V:integer); overload; begin self := (self and $00FFFFFF) or (V shl 24); end;", R::TimeMS},
    {rkText, "function TAlphaColor.R:integer; overload; begin result := (self and $00FF0000) shr 16; end;", R::TimeMS},
    {rkText, "procedure TAlphaColor.R (V:integer); overload; begin self := (self and $FF00FFFF) or (V shl 16); end;", R::TimeMS},
    {rkText, "function TAlphaColor.G:integer; overload; begin result := (self and $0000FF00) shr 8; end;", R::TimeMS},
    {rkText, "procedure TAlphaColor.G (V:integer); overload; begin self := (self and $FFFF00FF) or (V shl 8); end;", R::TimeMS},
    {rkText, "function TAlphaColor.B:integer; overload; begin result := (self and $000000FF); end;", R::TimeMS},
    {rkText, "procedure TAlphaColor.B (V:integer); overload; begin self := (self and $FFFFFF00) or V; end;", R::TimeMS},
    // 18
    {rkHost, "procedure SLCreate(TS:TStringList);", R::SLCreate},
    {rkHost, "procedure SLFree(TS:TStringList);", R::SLFree},
    {rkHost, "procedure SLSort(TS:TStringList);", R::SLSort},
    {rkHost, "procedure SLSortDesc(TS:TStringList);", R::SLSortDesc},
    {rkHost, "procedure SLClear(TS:TStringList);", R::SLClear},
    {rkHost, "procedure SLAdd(TS:TStringList;value:String);", R::SLAdd},
    {rkHost, "procedure SLDelete(TS:TStringList;index:integer);", R::SLDelete},
    {rkHost, "procedure SLSetCommaText(TS:TStringList;Comma:String);", R::SLSetCommaText},
    {rkHost, "procedure SLSaveToFile(TS:TStringList;filename:String);", R::SLSaveToFile},
    {rkHost, "procedure SLAppendToFile(TS:TStringList;filename:String);", R::SLAppendToFile},
    {rkHost, "procedure SLLoadFromFile(TS:TStringList;filename:String);", R::SLLoadFromFile},
    {rkHost, "procedure SLSetStrings(TS:TStringList;i:integer;value:String);", R::SLSetStrings},
    {rkHost, "function  SLGetStrings(TS:TStringList;i:integer):String;", R::SLGetStrings},
    {rkHost, "function  SLGetCommaText(TS:TStringList):String;", R::SLGetCommaText},
    {rkHost, "function  SLGetText(TS:TStringList):String;", R::SLGetText},
    {rkHost, "procedure SLSetText(TS:TStringList;Comma:String);", R::SLSetText},
    {rkHost, "function  SLIndexOf(TS:TStringList;value:string):integer;", R::SLIndexOf},
    {rkHost, "function  SLCount(TS:TStringList):integer;", R::SLCount},
    // 19
    {rkText, "function TStringList.create:TStringList; begin  SLCreate(self);  result := self;end;", R::TimeMS},
    {rkText, "function TStringList.GetCommaText:String;begin  result := SLGetCommaText(self);end;", R::TimeMS},
    {rkText, "function TStringList.GetText:String;begin  result := SLGetText(self);end;", R::TimeMS},
    {rkText, "procedure TStringList.SetCommaText(Comma:string);begin SLSetCommaText(self,Comma);end;", R::TimeMS},
    {rkText, "procedure TStringList.SetText(Text:string);begin SLSetText(self,Text);end;", R::TimeMS},
    {rkText, "procedure TStringList.Sort;begin SLSort(self);end;", R::TimeMS},
    {rkText, "procedure TStringList.SortDesc;begin SLSortDesc(self);end;", R::TimeMS},
    {rkText, "procedure TStringList.SaveToFile(FileName:string);begin SLSaveToFile(self,FileName);end;", R::TimeMS},
    {rkText, "procedure TStringList.AppendToFile(FileName:string);begin SLAppendToFile(self,FileName);end;", R::TimeMS},
    {rkText, "procedure TStringList.LoadFromFile(FileName:string);begin SLLoadFromFile(self,FileName);end;", R::TimeMS},
    {rkText, "procedure TStringList.clear;begin SLClear(self);end;", R::TimeMS},
    {rkText, "procedure TStringList.free; begin SLFree(self);end;", R::TimeMS},
    {rkText, "function TStringList.getstrings(i:integer):String;begin result := SLGetStrings(self,i);end;", R::TimeMS},
    {rkText, "procedure TStringList.setstrings(i:integer;value:String);begin SLSetStrings(self,i,value);end;", R::TimeMS},
    {rkText, "procedure TStringList.add(value:String);begin SLAdd(self,value);end;", R::TimeMS},
    {rkText, "procedure TStringList.delete(index:integer);overload; begin SLDelete(self,index);end;", R::TimeMS},
    {rkText, "procedure TStringList.delete(value:string);overload; var kki : integer; begin kki := SLIndexOf(self,value); if kki>=0 then SLDelete(self,kki);end;", R::TimeMS},
    {rkText, "function TStringList.indexOf(value:string):integer;begin result := SLIndexOf(self,value);end;", R::TimeMS},
    {rkText, "function TStringList.count:integer;begin result := SLCount(self);end;", R::TimeMS},
    {rkText, "function TStringList.Getcount:integer;begin result := SLCount(self);end;", R::TimeMS},
    // 20
    {rkHost, "procedure FindFiles(const Directory: String; Extensions: String; Recursive: Boolean; Result: TStringList);", R::FindFiles},
    {rkHost, "procedure FindDirectories(const Directory: String; Recursive: Boolean; Result: TStringList);", R::FindDirectories},
    // 21
    {rkHost, "procedure SetObject(name:string; v:variant=0);", R::SetObject},
    {rkHost, "procedure SetObjectFloat(name:string; v:single);", R::SetObjectFloat},
    {rkHost, "procedure SetObjectInteger(name:string; v:integer);", R::SetObjectInteger},
    {rkHost, "procedure SetObjectArray(name:string; index:integer; v:single);", R::SetObjectArray},
    {rkHost, "procedure SetObjectMIDI(name:string; index:integer; midi:TMIDI);", R::SetObjectMIDI},
    {rkHost, "procedure SetObjectColor(name:string; c:TAlphaColor);", R::SetObjectColor},
    {rkHost, "procedure SetObjectArrayColor(name:string; index:integer; c:TAlphaColor);", R::SetObjectArrayColor},
    {rkHost, "procedure SetObjectTrigger(name:string);", R::SetObjectTrigger},
    {rkHost, "procedure SetObjectString(name:string; v:string);", R::SetObjectString},
    {rkHost, "function GetObject(name:string):variant;", R::GetObject},
    {rkHost, "function GetObjectFloat(name:string):single;", R::GetObjectFloat},
    {rkHost, "function GetObjectInteger(name:string):integer;", R::GetObjectInteger},
    {rkHost, "function GetObjectArray(name:string;index:integer):single;", R::GetObjectArray},
    {rkHost, "function GetObjectMIDI(name:string;index:integer):TMIDI;", R::GetObjectMIDI},
    {rkHost, "function GetObjectColor(name:string):TAlphaColor;", R::GetObjectColor},
    {rkHost, "function GetObjectArrayColor(name:string;index:integer):TAlphaColor;", R::GetObjectArrayColor},
    {rkHost, "function GetObjectString(name:string):string;", R::GetObjectString},
    {rkHost, "function GetObjectLength(name:string):integer;", R::GetObjectLength},
    {rkHost, "procedure SetObjectLength(name:string;l:integer);", R::SetObjectLength},
    {rkHost, "function FindObject(name:string):string;", R::FindObject},
    {rkHost, "function ObjectExists(name:string):boolean;", R::ObjectExists},
    {rkHost, "function GetObjectsListHash:string;", R::GetObjectsListHash},
    // 22
    {rkHost, "function GetBusFloat(name:string):float;", R::GetBusFloat},
    {rkHost, "function GetBusArray(name:string;index:integer):single;", R::GetBusArray},
    {rkHost, "procedure SetBusFloat(name:string; v:single);", R::SetBusFloat},
    {rkHost, "procedure SetBusArray(name:string; index:integer; v:single);", R::SetBusArray},
    // 23
    {rkHost, "function DateTimeInRange(ADateTime: TDateTime; AStartDateTime, AEndDateTime: TDateTime): Boolean;", R::DateTimeInRange},
    // 24
    {rkText, "function string.startswith(AValue:string):boolean;begin result :=  Pos(AValue,self)=1; end;", R::TimeMS},
    {rkText, "function string.endswith(AValue:string):boolean;begin result :=  Pos(AValue,self)=(1+length(self)-length(AValue)); end;", R::TimeMS},
    // 25
    {rkHost, "procedure WriteRegistryInteger (AKey, AName:string; AValue:integer);", R::WriteRegistryInteger},
    {rkHost, "procedure WriteRegistryString  (AKey, AName:string; AValue:string);", R::WriteRegistryString},
    {rkHost, "function ReadRegistryInteger   (AKey, AName:string) : integer;", R::ReadRegistryInteger},
    {rkHost, "function ReadRegistryString    (AKey, AName:string) : string;", R::ReadRegistryString},
    // 26
    {rkHost, "procedure AddModule (numID,Left,Top,QueryIdx1,QueryIdx2:integer; AName:string);", R::AddModule},
    {rkHost, "procedure DelModule (AName:string);", R::DelModule},
    {rkHost, "procedure AddConnection (AModuleSrcName,AModuleSrcOutletName,AModuleTargName,AModuleTargInletName:string);", R::AddConnection},
    {rkHost, "procedure DelConnection (AModuleSrcName,AModuleSrcOutletName,AModuleTargName,AModuleTargInletName:string);", R::DelConnection},
    {rkHost, "function GetModulesUserNamesList:string;", R::GetModulesUserNamesList},
};

// Taken from the table itself, so adding a row also extends gShapes and kThunks.
constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Per row: result slots and parameter count of its header, set when declared.
struct TRowShape {
    // Slots the result takes at the front of the argument array; the parameters follow them.
    int ResultSlots = 0;
    int Count = 0;
    // Has room for the first 32 parameters. For SetDataArrayValue(Param, I, val: single) only
    // parameter 2 is a float, which gives the value 4.
    uint32_t FloatArgs = 0; // bit k: parameter k is a float
    bool FloatResult = false;
};
// Written by DeclareHostInterface and read by Thunk on each call. An entry stays zero until its
// row is declared, and it stays zero for rows that are not rkHost.
TRowShape gShapes[kRowCount];

// The native entry point for one row. The row number is a template argument, so it needs no place
// in the call's parameters. It wraps the raw slots in a TScriptHostCall with the row's shape and
// passes that to the host, which chooses the work by the routine value.
template <size_t Row> void Thunk(TScriptCallCtx& ACtx, TScriptSlot* AArgs) {
    auto* host = static_cast<TScriptHost*>(ACtx.Host);
    // The host is looked up in the context of each call, so one compiled interface can serve
    // scripts of different hosts. A call without a host fails as a script error instead of using a
    // null pointer.
    if (!host)
        ACtx.Fail("no host for this script");
    const TRowShape& shape = gShapes[Row];
    // The shape goes along because several rows share one routine. Both writeln headers arrive as
    // Writeln, with one or two parameters, and only the count tells them apart.
    TScriptHostCall call(ACtx, AArgs, shape.ResultSlots, shape.Count, shape.FloatArgs, shape.FloatResult);
    host->HostRoutine(kRows[Row].Routine, call);
}

// Expands the indexes 0, 1, 2 and so on into the addresses of Thunk<0>, Thunk<1>, Thunk<2>, so
// that element k is the thunk for row k. The array is built from the row count and cannot get out
// of step with the table.
template <size_t... I> constexpr auto MakeThunks(std::index_sequence<I...>) {
    return std::array<TScriptNativeFn, sizeof...(I)>{&Thunk<I>...};
}
const auto kThunks = MakeThunks(std::make_index_sequence<kRowCount>{});

// The choice is made when the program is built. 32-bit and 64-bit ARM both give plLinuxARM, and
// every other target gives plLinuxIntel. The text needs TPlatform, so the rkPlatform row has to
// come after the row that declares that type.
const char* PlatformText() {
#if defined(__aarch64__) || defined(__arm__)
    return "const PLATFORM : TPlatform = plLinuxARM;";
#else
    return "const PLATFORM : TPlatform = plLinuxIntel;";
#endif
}

} // namespace

// Reads a record parameter. The argument slot holds a pointer to the record, whose four fields
// take one slot each in the order of the TMIDI declaration. Each value is cut down to 32 bits.
// Parameter k must be a TMIDI, because the slot is taken as a pointer without a check of its type.
TScriptMidi TScriptHostCall::Midi(int k) const {
    const TScriptSlot* m = FArgs[FFirst + k].p;
    return {int32_t(m[0].i), int32_t(m[1].i), int32_t(m[2].i), int32_t(m[3].i)};
}

// Writes through the parameter's pointer into the caller's record, which is how a var parameter
// such as the one of GetMIDIArrayValue gets its value. A function result goes through ResultMidi
// instead.
void TScriptHostCall::SetMidi(int k, const TScriptMidi& AMidi) {
    TScriptSlot* m = FArgs[FFirst + k].p;
    m[0].i = AMidi.Channel;
    m[1].i = AMidi.Msg;
    m[2].i = AMidi.Data1;
    m[3].i = AMidi.Data2;
}

// Gives parameter k as a raw 32-bit pattern, so one routine can serve both the float and the
// colour form of an array access. A single 1.0 becomes 0x3F800000, while a colour keeps its bits
// unchanged. The shift requires k to be below 32.
uint32_t TScriptHostCall::Bits32(int k) const {
    if (FFloatArgs & (1u << k)) {
        // Slots hold floats as double, so the value is narrowed first; the pattern wanted is that
        // of the 4-byte float.
        float f = ScriptToFloat(Arg(k).d);
        uint32_t bits;
        // Copying the bytes keeps the bit pattern. A cast would convert the number, turning 1.0
        // into 1.
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    // Only the low 32 bits are kept, so -1 gives 0xFFFFFFFF.
    return uint32_t(Arg(k).i);
}

// The reverse of Bits32, chosen by the declared result type. For GetDataArrayValue the pattern
// 0x3F800000 comes back as 1.0, widened to double as slots expect. For GetColorArrayValue the same
// routine returns the bits as an unsigned integer, so a colour with its top bit set does not turn
// negative.
void TScriptHostCall::ResultBits32(uint32_t ABits) {
    if (FFloatResult) {
        float f;
        std::memcpy(&f, &ABits, 4);
        FArgs[0].d = double(f);
    } else
        FArgs[0].i = ABits;
}

// Converts UTF-8 host text to the UTF-16 that scripts use and stores it in the first result slot.
// The context's memory account is passed along, so the text can be refused when the script has
// used up its quota.
void TScriptHostCall::ResultStr(const std::string& AText) {
    try {
        ScriptSetText(FArgs[0], ScriptUtf8To16(AText), FCtx.Mem());
    } catch (const TScriptMemoryError&) {
        // The memory exception is turned into an ordinary script failure, so it does not travel on
        // through the host routine that was setting its result.
        FCtx.Fail("script memory quota exceeded");
    }
}

// A record result lies directly in slots 0 to 3, unlike a record parameter, which Midi and SetMidi
// reach through a pointer. The routine must be declared with a TMIDI result, as GetObjectMIDI is,
// or these writes run into the parameter slots.
void TScriptHostCall::ResultMidi(const TScriptMidi& AMidi) {
    FArgs[0].i = AMidi.Channel;
    FArgs[1].i = AMidi.Msg;
    FArgs[2].i = AMidi.Data1;
    FArgs[3].i = AMidi.Data2;
}

// A script pointer is a pair in one slot: shared ownership of the array and an offset into it. The
// ownership keeps the array alive for as long as the script holds the pointer, even if the host
// drops its own reference.
void TScriptHostCall::ResultPointer(std::shared_ptr<TScriptHostArray> AArray, int64_t AOffset) {
    FArgs[0].o = std::move(AArray);
    FArgs[0].i = AOffset;
}

// Variants are held by reference, so each result gets a newly made object. VarKind and the
// matching value field must be set together, because the kind tells a reader which field is valid.
void TScriptHostCall::ResultVariantInt(int64_t v) {
    auto var = std::make_shared<TScriptVariant>();
    var->VarKind = TScriptVariant::vkInt;
    var->I = v;
    FArgs[0].o = std::move(var);
}

// Works like ResultVariantInt but fills D, the field that belongs to vkFloat.
void TScriptHostCall::ResultVariantFloat(double v) {
    auto var = std::make_shared<TScriptVariant>();
    var->VarKind = TScriptVariant::vkFloat;
    var->D = v;
    FArgs[0].o = std::move(var);
}

// The text is converted to UTF-16 before it goes into the variant, as ResultStr does for plain
// strings.
void TScriptHostCall::ResultVariantStr(const std::string& AText) {
    auto var = std::make_shared<TScriptVariant>();
    var->VarKind = TScriptVariant::vkString;
    var->S = ScriptUtf8To16(AText);
    FArgs[0].o = std::move(var);
}

// Feeds the table to the compiler row by row and records the shape of each host routine on the
// way. Thunk relies on those shapes, so this must have run before a script calls a host routine.
// It either declares every row or throws at the first one refused.
void DeclareHostInterface(TScriptCompiler& C, const TScriptHostValues& V) {
    // The table is part of the program, so a refused row is a programming error and throws
    // logic_error. The message names the row and adds the compiler's own error text, which points
    // to the faulty declaration.
    auto check = [&](bool ok, const char* what) {
        if (!ok)
            throw std::logic_error(std::string("host interface: ") + (what ? what : "") + ": " +
                                   C.LastError().Message());
    };
    // Table order matters: types, constants and host headers have to be known to the rows that use
    // them.
    for (size_t k = 0; k < kRowCount; ++k) {
        const TRow& row = kRows[k];
        switch (row.Kind) {
        case rkText:
            check(C.addDelayedCode(row.Text), row.Text);
            break;
        case rkPlatform:
            check(C.addDelayedCode(PlatformText()), "PLATFORM");
            break;
        case rkVars:
            // The casts choose the script type of each variable: 32-bit integer, 64-bit integer or
            // double. NewHostScriptCompiler later sets four of these by name, so the names must
            // match there.
            check(C.addGlobalVar(int32_t(V.BlocSize), "BlocSize"), "BlocSize");
            // Rounded to a whole number, with halves going to the even neighbour under the default
            // rounding mode: 5.8 gives 6 and 2.5 gives 2.
            check(C.addGlobalVar(int64_t(std::nearbyint(V.RefreshSpeedMs)), "RefreshSpeed"), "RefreshSpeed");
            check(C.addGlobalVar(double(V.BlocDuration), "BlocDuration"), "BlocDuration");
            check(C.addGlobalVar(double(V.SampleRate), "SampleRate"), "SampleRate");
            check(C.addGlobalVar(int32_t(2147483647), "MAXINT"), "MAXINT");
            // Added as a variable first and then made constant, so this call must follow the one
            // that declares it.
            check(C.MakeConstant("MAXINT"), "MAXINT");
            break;
        case rkHost: {
            // The thunk with the same index is bound to the header; a different index would call
            // another row's routine with the wrong shape.
            check(C.addGlobalFunc(row.Text, kThunks[k]), row.Text);
            // Refers to the function just added, so it has to be read before the next declaration.
            // The check above has already thrown if the header was refused.
            const TScriptFunc* f = C.LastDeclared();
            gShapes[k].ResultSlots = f->ResultSlots;
            gShapes[k].Count = int(f->Params.size());
            // Stops at 32 because the mask has 32 bits and a larger shift is undefined. Parameters
            // beyond that would simply not be marked as floats.
            for (size_t p = 0; p < f->Params.size() && p < 32; ++p)
                if (f->Params[p].Type->IsFloat())
                    gShapes[k].FloatArgs |= 1u << p;
            // A procedure has no result type, so the pointer is tested first and the flag stays
            // false.
            gShapes[k].FloatResult = f->Result && f->Result->IsFloat();
            // Marks array access for inline code. Two headers share each routine, so the declared
            // types decide between the float and the bit form: GetDataArrayValue returns a single,
            // GetColorArrayValue a colour. For the setters, mask 4 is bit 2, the third parameter
            // val. The mark goes to the last declared function, so it must be set before the next
            // row.
            if (row.Routine == R::GetDataArrayValue)
                C.SetLastInline(gShapes[k].FloatResult ? TScriptInline::ArrayGetFloat : TScriptInline::ArrayGetBits);
            else if (row.Routine == R::SetDataArrayValue)
                C.SetLastInline((gShapes[k].FloatArgs & 4) ? TScriptInline::ArraySetFloat : TScriptInline::ArraySetBits);
            break;
        }
        }
    }
}

// Compiles the interface on the first call and returns the same shared unit afterwards.
// Initialising a local static is synchronised by the language, so threads that arrive together
// wait for one compilation. If a declaration throws, the static stays unset and the next call
// tries again.
std::shared_ptr<const TScriptUnit> ScriptHostPrelude() {
    static const std::shared_ptr<const TScriptUnit> unit = [] {
        TScriptCompiler c;
        // Default values are enough here, since the unit is shared and NewHostScriptCompiler
        // supplies the real ones for each script. This call also fills gShapes for the whole
        // process.
        DeclareHostInterface(c, TScriptHostValues{});
        // The local compiler ends here; the unit lives on through the shared pointer.
        return c.Unit();
    }();
    return unit;
}

// Makes a compiler for one script on top of the shared interface, so the table is not compiled
// again for each script. The caller owns the compiler. Getting the prelude first also ensures that
// the routine shapes are filled before any compiled script can run.
std::unique_ptr<TScriptCompiler> NewHostScriptCompiler(const TScriptHostValues& V) {
    auto c = std::make_unique<TScriptCompiler>(ScriptHostPrelude());
    // The names must be those declared by the rkVars row. MAXINT is left out because it is a
    // constant with a fixed value.
    c->SetGlobalValue("BlocSize", V.BlocSize);
    // Uses the same rounding as the declaration, so scripts see a whole number of milliseconds:
    // 5.8 is set as 6.
    c->SetGlobalValue("RefreshSpeed", double(std::nearbyint(V.RefreshSpeedMs)));
    c->SetGlobalValue("BlocDuration", V.BlocDuration);
    c->SetGlobalValue("SampleRate", V.SampleRate);
    return c;
}

// Collects the names a script can use, one entry per name regardless of case, sorted by their
// lower-case form. The symbols come from the compiled scopes, while the spelling comes from the
// function or type itself or, failing that, from the words of the declaration texts.
std::vector<std::string> ScriptHostCompletionNames() {
    std::map<std::string, std::string> names; // lower case -> as declared
    auto lower = [](std::string S) {
        // The cast to uint8_t matters because tolower is undefined for negative values, which a
        // plain char may hold.
        for (char& c : S)
            c = char(std::tolower(uint8_t(c)));
        return S;
    };
    // Constants and variables keep only their lower-cased name: their spelling
    // comes from the declaration texts.
    std::map<std::string, std::string> spelt;
    // Splits a text into identifiers and remembers the spelling of each. From "const ptMIDI=2;" it
    // takes const and ptMIDI and steps over the rest. Keywords and parameter names get in too, but
    // do no harm, because the map is only consulted for names found in a scope.
    auto scan = [&](const std::string& AText) {
        for (size_t i = 0; i < AText.size();) {
            if (!(std::isalpha(uint8_t(AText[i])) || AText[i] == '_')) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < AText.size() && (std::isalnum(uint8_t(AText[j])) || AText[j] == '_'))
                ++j;
            const std::string word = AText.substr(i, j - i);
            // emplace keeps an existing entry, so the first spelling in table order wins over
            // later ones.
            spelt.emplace(lower(word), word);
            i = j;
        }
    };
    for (size_t k = 0; k < kRowCount; ++k)
        if (kRows[k].Text) scan(kRows[k].Text);
    // The platform and variable rows have no text in the table, so their names are scanned
    // separately here and below. A variable added to the rkVars branch must be added to that list
    // too, or it is offered in lower case.
    scan(PlatformText());
    scan("BlocSize RefreshSpeed BlocDuration SampleRate MAXINT");
    auto add = [&](const std::string& ALow, const std::string& ADeclared) {
        // Names that start with '!' are kept out of the list, as are empty ones.
        if (ALow.empty() || ALow[0] == '!') return;
        auto it = names.find(ALow);
        // A spelling with capitals replaces one that is all lower case, never the other way round.
        // If "color" is held and "Color" arrives, "Color" stays, and a later "COLOR" changes
        // nothing.
        if (it == names.end() || (it->second == ALow && ADeclared != ALow)) names[ALow] = ADeclared;
    };
    // Follows the parent links, so names from enclosing scopes are listed as well. The raw pointer
    // stays valid after the temporary shared pointer is gone, because the static in
    // ScriptHostPrelude keeps the unit alive.
    for (const TScriptScope* s = ScriptHostPrelude()->Scope.get(); s; s = s->Parent.get()) {
        for (const auto& [key, sym] : s->Syms) {
            // Starts from the lower-case key, which remains the answer if no better spelling is
            // found.
            std::string declared = key;
            // Overloads share one entry, so the name of the first one stands for all of them.
            if (sym.Kind == TScriptSym::skFunc && !sym.Funcs.empty()) declared = sym.Funcs.front()->Name;
            // The type's own name is used only if it matches the key apart from case. An alias may
            // lead to a type with another name, and taking that would list the wrong word.
            if (sym.Kind == TScriptSym::skType && sym.Type && lower(sym.Type->Name) == key)
                declared = sym.Type->Name;
            // Still in lower case, so the spelling seen in the texts is used if there is one. This
            // is how a constant such as ptMIDI gets its capitals back.
            if (declared == key)
                if (auto it = spelt.find(key); it != spelt.end()) declared = it->second;
            add(key, declared);
        }
        // Methods are kept apart from the symbols, under a pair whose second part is the method
        // name. Methods of the same name on different types therefore merge into one entry.
        for (const auto& [key, funcs] : s->Methods)
            add(key.second, funcs.empty() ? key.second : funcs.front()->Name);
    }
    std::vector<std::string> out;
    // The map is ordered by the lower-case key, so the result needs no further sorting and
    // capitals do not affect the order.
    for (auto& [low, declared] : names)
        out.push_back(declared);
    return out;
}

} // namespace tarvo
