function F: string; var s: string; begin s := 'abc' + #13 + IntToStr(5); s[1] := 'x'; result := Copy(s, 2, 2) + UpperCase(s); if s.startswith('x') then Trace(s); end;
procedure Process; begin try raise 'e'; except writeln(GetExceptionMessage); end; end;
