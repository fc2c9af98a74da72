var g: integer;
procedure Init; var i: integer; a: array of integer; begin SetLength(a, 4); for i := 0 to 3 do a[i] := i; while g < 10 do inc(g); repeat dec(g) until g = 0; end;
procedure CallBack(N: integer); begin case N of 0: g := 1; 1..3: g := 2; else g := 3; end; end;
