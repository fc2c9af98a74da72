
var gain, state: single;
    counter: integer;
    buf: array[0..63] of single;
    dyn: array of single;
    pIn, pOut, pMidi: TParameter;

procedure Init;
begin
  pIn := CreateParam('in', ptArray);
  pOut := CreateParam('out', ptArray, pioOutput);
  pMidi := CreateParam('midi', ptMIDI);
  pIn.Length(128);
  pOut.Length(128);
  SetLength(dyn, 64);
  gain := 0.5;
end;

procedure MakeText;
var s: string;
begin
  s := IntToStr(counter) + 'x';
end;

procedure Helper(var n: integer; x: single; k: integer = 2);
begin
  n := n + Round(x) * k;
end;

procedure Process;
var i, n: integer;
    x: single;
    p, q: pfloat;
    m: TMIDI;
    c: TAlphaColor;
begin
  p := pIn.asPointer;
  q := pOut.asPointer;
  for i := 0 to pIn.Length - 1 do
  begin
    x := p^;
    state := state + (x - state) * 0.1;
    q^ := state * gain;
    inc(p);
    inc(q);
    buf[i and 63] := x;
    dyn[i and 63] := buf[(i + 1) and 63];
  end;
  inc(counter);
  case counter mod 3 of
    0: gain := 0.5;
    1: gain := 0.25;
  else
    gain := 1;
  end;
  pOut.asArray(0, pIn.asArray(1) + pIn.asFloat);
  m := pMidi.asMidi(0);
  m.Data1 := 60;
  pMidi.asMidi(0, m);
  c := 0;
  c.R(counter);
  n := 0;
  Helper(n, x);
  try
    if n < 0 then raise 'never';
  finally
    n := n + 1;
  end;
end;
