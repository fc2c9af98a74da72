type TP = record x, y: single; end; TS = set of (a, b, c);
var p: TP; s: TS;
procedure Init; var m: TMIDI; c: TAlphaColor; L: TStringList; begin p.x := 1.5; s := [a, c]; if b in s then p.y := 2; c := 0; c.R(300); L := L.create; L.add('q'); L.free; m := GetObjectMIDI('x', 0); end;
