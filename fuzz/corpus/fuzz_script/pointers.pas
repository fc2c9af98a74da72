var p: TParameter; acc: single;
procedure Init; begin p := CreateParam('buf', ptArray); p.Length(8); p.Caption('buffer'); end;
procedure Process;
var q: pfloat; i: integer;
begin
  q := p.asPointer;
  for i := 1 to p.Length do begin acc := acc * 0.9 + q^; q^ := acc; incptr(q); end;
  p.asArray(0, p.asArray(7));
end;
