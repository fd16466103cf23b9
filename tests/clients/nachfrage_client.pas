{ Asks once through KOVALO from Free Pascal (or Delphi) and writes the
  answer, byte for byte, into a file:

    nachfrage_client OUT obj von bis vorgang

  Ends with 0, or with 4 when NACHFRAGE gave no answer at all. The part
  between the README markers is the README's declaration, word for word. }
program nachfrage_client;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

{ >>> README }
{$IFDEF MSWINDOWS}
uses Windows;

const KovaloLibrary = 'KOVALO.dll';
{$ELSE}
const KovaloLibrary = 'KOVALO'; { libKOVALO.so }
{$ENDIF}

{ stdcall on 32-bit Windows; 64-bit Windows and Linux have one convention.
  length is a size_t: NativeUInt, 4 or 8 bytes with the program's bitness. }
function NACHFRAGE(obj, von, bis, vorgang: PAnsiChar; var length: NativeUInt): PAnsiChar;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external KovaloLibrary name 'NACHFRAGE';

{$IFNDEF MSWINDOWS}
procedure free(block: Pointer); cdecl; external 'c';
{$ENDIF}

{ Releases an answer of NACHFRAGE: on Windows it lives on the process heap,
  elsewhere it comes from malloc. }
procedure KovaloFree(answer: PAnsiChar);
begin
{$IFDEF MSWINDOWS}
  HeapFree(GetProcessHeap, 0, answer);
{$ELSE}
  free(answer);
{$ENDIF}
end;
{ <<< README }

var
  answer: PAnsiChar;
  size: NativeUInt;
  output: File;
begin
  size := 0;
  answer := NACHFRAGE(PAnsiChar(AnsiString(ParamStr(2))), PAnsiChar(AnsiString(ParamStr(3))),
    PAnsiChar(AnsiString(ParamStr(4))), PAnsiChar(AnsiString(ParamStr(5))), size);
  if answer = nil then Halt(4);
  Assign(output, ParamStr(1));
  Rewrite(output, 1);
  if size > 0 then BlockWrite(output, answer^, size);
  Close(output);
  KovaloFree(answer);
end.
