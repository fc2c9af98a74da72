// Statements.
#include "platform/script/uScriptCompilerImpl.h"

namespace tarvo {

// The closing end is consumed here; ParseStatementList only stops in front of it.
void TScriptCompiler::Impl::ParseBlock() {
    ExpectKw("begin");
    ParseStatementList("end");
    ExpectKw("end");
}

// Stops in front of the terminator without consuming it, so the caller can see which one ended the
// list: ParseTry passes except and finally and then branches on the token. AEnd2 may be null.
void TScriptCompiler::Impl::ParseStatementList(const char* AEnd1, const char* AEnd2) {
    for (;;) {
        if (IsKw(AEnd1) || (AEnd2 && IsKw(AEnd2)))
            return;
        if (Tok.Kind == TScriptTok::End)
            Fail(std::string("'") + AEnd1 + "' expected");
        if (Accept(";"))
            continue;
        ParseStatement();
        if (!Accept(";") && !IsKw(AEnd1) && !(AEnd2 && IsKw(AEnd2)))
            Fail("';' expected");
    }
}

// Emits the way out of the open try parts, innermost first, down to index ATryDepth, then a jump
// the caller patches. With FINJ at index 11 and its JMP at 12, the resume address is 13, where the
// next level or the final jump starts. ParseTry later points each recorded JMP at its finally part
// or stub.
void TScriptCompiler::Impl::EmitLeave(int ATryDepth, std::vector<int>& AFixups) {
    for (int k = int(Tries.size()) - 1; k >= ATryDepth; --k) {
        Emit(opPOPH);
        // Run the finally part (or pass an except part) on the way out.
        Emit(opFINJ, Here() + 2);
        Tries[size_t(k)].Jumps.push_back(Emit(opJMP));
    }
    AFixups.push_back(Emit(opJMP));
}

void TScriptCompiler::Impl::ParseStatement() {
    TNest nest(*this);
    FreeTemps();
    if (IsKw("begin")) {
        ParseBlock();
    } else if (AcceptKw("if")) {
        ParseIf();
    } else if (AcceptKw("while")) {
        ParseWhile();
    } else if (AcceptKw("repeat")) {
        ParseRepeat();
    } else if (AcceptKw("for")) {
        ParseFor();
    } else if (AcceptKw("case")) {
        ParseCase();
    } else if (AcceptKw("try")) {
        ParseTry();
    } else if (AcceptKw("exit")) {
        if (Accept("(")) {
            if (!Fn->Result)
                Fail("a procedure returns no value");
            // The result starts at register 0. It is stored before EmitLeave, so the value is
            // computed before any finally part runs.
            TScriptExpr r = RegExpr(0, Fn->Result);
            r.LValue = true;
            Store(r, ParseExpr());
            Expect(")");
        }
        EmitLeave(0, Exits);
    } else if (IsKw("break") || IsKw("continue")) {
        bool isBreak = IsKw("break");
        NextTok();
        if (Loops.empty())
            Fail(isBreak ? "break outside a loop" : "continue outside a loop");
        TLoop& loop = Loops.back();
        // Leaves only the try parts opened inside the loop: with two open and a TryDepth of 1,
        // just index 1 is unwound.
        EmitLeave(loop.TryDepth, isBreak ? loop.Breaks : loop.Continues);
    } else if (AcceptKw("raise")) {
        // A token that can end the statement means raise has no message, so the current error is
        // raised again.
        if (Is(";") || IsKw("end") || IsKw("else") || IsKw("except") || IsKw("finally") || IsKw("until")) {
            Emit(opRERAISE);
        } else {
            TScriptExpr e = ParseExpr();
            if (e.Type->Kind == TScriptKind::Void)
                Fail("message expected");
            e = Convert(std::move(e), tString);
            int r = ToReg(e);
            Emit(opRAISE, r);
        }
    } else if (Tok.Kind == TScriptTok::Ident) {
        // ParseDesignator moves the token on, so the position is kept for errors about the target.
        const int line = Tok.Line, col = Tok.Col;
        TScriptExpr e = ParseDesignator();
        if (Is(":=") || Is("+=") || Is("-=") || Is("*=") || Is("/=")) {
            if (!e.LValue)
                FailAt(line, col, "cannot assign to this expression");
            if (e.ReadOnly)
                FailAt(line, col, "cannot assign to a constant");
            std::string op = Tok.Text;
            NextTok();
            TScriptExpr v = ParseExpr();
            // For x += 2 the operator passed on is "+", and e serves as both operand and target,
            // so the designator is parsed only once.
            if (op != ":=")
                v = Binary(op.substr(0, 1), e, v);
            Store(e, std::move(v));
        } else if (!(e.Mode == TScriptExpr::emNone && e.K.i == 1) && !(e.Mode == TScriptExpr::emReg && e.Reg >= LocalTop && !e.LValue)) {
            // A designator alone must have left emNone with K.i of 1, or a value in a temporary at
            // or above LocalTop. A bare local variable lies below LocalTop and ends up here.
            Fail("statement expected");
        }
    } else
        Fail("statement expected");
    FreeTemps();
}

void TScriptCompiler::Impl::ParseIf() {
    std::vector<int> toElse;
    CondJump(ParseExpr(), false, toElse);
    ExpectKw("then");
    // The branch may be empty. A nested if takes a following else first, so else binds to the
    // innermost if.
    if (!Is(";") && !IsKw("else"))
        ParseStatement();
    if (AcceptKw("else")) {
        // Emitted before toElse is patched, so a false condition lands behind this jump, on the
        // first instruction of the else part.
        int j = Emit(opJMP);
        for (int f : toElse)
            PatchJump(f, Here());
        if (!Is(";") && !IsKw("end"))
            ParseStatement();
        PatchJump(j, Here());
    } else {
        for (int f : toElse)
            PatchJump(f, Here());
    }
}

// Ends the innermost loop here: its exits and breaks come here, its
// continues go to AContinue.
void TScriptCompiler::Impl::CloseLoop(const std::vector<int>& AToEnd, int AContinue) {
    int end = Here();
    for (int f : AToEnd)
        PatchJump(f, end);
    for (int f : Loops.back().Breaks)
        PatchJump(f, end);
    for (int f : Loops.back().Continues)
        PatchJump(f, AContinue);
    Loops.pop_back();
}

void TScriptCompiler::Impl::ParseWhile() {
    int top = Here();
    std::vector<int> toEnd;
    CondJump(ParseExpr(), false, toEnd);
    ExpectKw("do");
    // TryDepth records how many try parts are open around the loop, which tells EmitLeave where to
    // stop.
    Loops.push_back({{}, {}, int(Tries.size())});
    if (!Is(";"))
        ParseStatement();
    Emit(opJMPB, top);
    CloseLoop(toEnd, top);
}

void TScriptCompiler::Impl::ParseRepeat() {
    int top = Here();
    Loops.push_back({{}, {}, int(Tries.size())});
    ParseStatementList("until");
    ExpectKw("until");
    // Continue goes to the condition, not to top, so the until test still runs.
    int cont = Here();
    std::vector<int> toEnd;
    CondJump(ParseExpr(), true, toEnd);
    Emit(opJMPB, top);
    CloseLoop(toEnd, cont);
}

void TScriptCompiler::Impl::ParseFor() {
    TScriptExpr v = ParseDesignator();
    if (!v.LValue || v.ReadOnly || !v.Type->IsOrdinal() || v.Mode == TScriptExpr::emRef || v.Mode == TScriptExpr::emPtr ||
        v.Mode == TScriptExpr::emIdx)
        Fail("ordinal variable expected");
    Expect(":=");
    // Stored before the limit is parsed, so a limit that reads the counter sees the start value:
    // for i := 2 to i + 3 runs from 2 to 5.
    Store(v, ParseExpr());
    bool down = false;
    if (AcceptKw("downto"))
        down = true;
    else
        ExpectKw("to");
    // The limit is read once and lives through the loop.
    int savedLocal = LocalTop;
    // Raising LocalTop reserves this register, which keeps temporaries in the body from reusing
    // it.
    int lim = LocalTop;
    LocalTop += 1;
    Fn->FrameSize = std::max(Fn->FrameSize, LocalTop);
    TempTop = std::max(TempTop, LocalTop);
    TScriptExpr l = Convert(ParseExpr(), v.Type->IsInteger() ? tInt64 : v.Type);
    MoveInto(lim, l.Type, l);
    ExpectKw("do");
    FreeTemps();
    std::vector<int> toEnd;
    {
        TScriptExpr cur = v;
        int r = ToReg(cur);
        // The entry test skips the body when the start is already past the limit, as in 5 to 4.
        // Later rounds test only at the bottom, so top lies after it.
        toEnd.push_back(Emit(down ? opJLT : opJGT, 0, r, lim));
        FreeTemps();
    }
    int top = Here();
    Loops.push_back({{}, {}, int(Tries.size())});
    // The body may read the counter but not change it.
    ForVars.push_back({v.Reg, v.Mode == TScriptExpr::emGlobal});
    if (!Is(";"))
        ParseStatement();
    ForVars.pop_back();
    int cont = Here();
    if (v.Mode == TScriptExpr::emReg && (v.Type->Kind == TScriptKind::Int32 || v.Type->Kind == TScriptKind::Int64)) {
        // A local counter: test, step and jump back in one instruction (the
        // counter never passes the limit, so it cannot wrap).
        Emit(down ? opFORDN : opFORUP, v.Reg, lim, top);
        Last().d = v.Type->Kind == TScriptKind::Int32 ? 32 : 0;
    } else {
        // Equality is tested before the step: for 1 to 3 the body runs with 1, 2 and 3, then the
        // loop ends with the counter still 3. A limit at the top of the type's range is therefore
        // not stepped past.
        TScriptExpr cur = v;
        int r = ToReg(cur);
        int c = NewTemp(tBool);
        Emit(opEQ, c, r, lim);
        toEnd.push_back(Emit(opJT, 0, c));
        int n = NewTemp(v.Type);
        Emit(v.Type->Kind == TScriptKind::Int32 ? opADDK32 : opADDK, n, r);
        Last().ki = down ? -1 : 1;
        Store(v, RegExpr(n, v.Type));
        Emit(opJMPB, top);
        FreeTemps();
    }
    CloseLoop(toEnd, cont);
    LocalTop = savedLocal;
}

void TScriptCompiler::Impl::ParseCase() {
    TScriptExpr sel = ParseExpr();
    bool isString = sel.Type->Kind == TScriptKind::String;
    if (!sel.Type->IsOrdinal() && !isString)
        Fail("ordinal or string expected");
    ExpectKw("of");
    int savedLocal = LocalTop;
    // The selector is evaluated once into a reserved register, which every label compares against.
    int s = LocalTop;
    LocalTop += 1;
    Fn->FrameSize = std::max(Fn->FrameSize, LocalTop);
    MarkManaged(s, sel.Type);
    TempTop = std::max(TempTop, LocalTop);
    MoveInto(s, sel.Type, sel);
    TScriptExpr selE = RegExpr(s, sel.Type);
    std::vector<int> toEnd;
    while (!IsKw("else") && !IsKw("otherwise") && !IsKw("end")) {
        std::vector<int> toBody;
        do {
            FreeTemps();
            TScriptType* kt = nullptr;
            TScriptExpr lo;
            lo.Mode = TScriptExpr::emConst;
            lo.K = ConstExpr(kt);
            lo.Type = kt;
            if (Accept("..")) {
                TScriptType* kt2 = nullptr;
                TScriptExpr hi;
                hi.Mode = TScriptExpr::emConst;
                hi.K = ConstExpr(kt2);
                hi.Type = kt2;
                // For 3..5, a selector of 2 fails here and skips the second test, 4 goes to the
                // body, and 7 fails the second test and falls to the next label. A reversed range
                // matches nothing.
                TScriptExpr a = Binary(">=", selE, lo);
                std::vector<int> skip;
                CondJump(a, false, skip);
                TScriptExpr b = Binary("<=", selE, hi);
                CondJump(b, true, toBody);
                for (int f : skip)
                    PatchJump(f, Here());
            } else {
                CondJump(Binary("=", selE, lo), true, toBody);
            }
        } while (Accept(","));
        Expect(":");
        // Reached when no label of this arm matched; it leads to the next arm's tests.
        int skipBody = Emit(opJMP);
        for (int f : toBody)
            PatchJump(f, Here());
        if (!Is(";") && !IsKw("end") && !IsKw("else"))
            ParseStatement();
        // Ends the arm, so one body never runs on into the next.
        toEnd.push_back(Emit(opJMP));
        PatchJump(skipBody, Here());
        if (!Accept(";"))
            break;
    }
    if (AcceptKw("else") || AcceptKw("otherwise"))
        ParseStatementList("end");
    ExpectKw("end");
    for (int f : toEnd)
        PatchJump(f, Here());
    LocalTop = savedLocal;
    FreeTemps();
}

void TScriptCompiler::Impl::ParseTry() {
    int tryIns = Emit(opTRY);
    Tries.push_back({false, {}});
    ParseStatementList("except", "finally");
    TTry info = Tries.back();
    // Popped before the handler is parsed, so an exit or break inside the finally or except part
    // does not unwind this try again.
    Tries.pop_back();
    Emit(opPOPH);
    if (AcceptKw("finally")) {
        Fn->Code[size_t(tryIns)].b = 1;
        // Only the normal end of the try part passes through here. The handler target and the
        // recorded jumps enter one instruction later, at fin.
        Emit(opFINN);
        int fin = Here();
        PatchJump(tryIns, fin);
        for (int j : info.Jumps)
            PatchJump(j, fin);
        ParseStatementList("end");
        ExpectKw("end");
        Emit(opENDFIN);
        return;
    }
    ExpectKw("except");
    int skip = Emit(opJMP);
    PatchJump(tryIns, Here());
    ParseStatementList("end");
    ExpectKw("end");
    // Jumps that leave the try part must bypass the except body but still reach an ENDFIN to go on
    // to the address given by FINJ. The extra jump keeps the normal end of the except part out of
    // that stub.
    if (!info.Jumps.empty()) {
        int over = Emit(opJMP);
        int stub = Here();
        Emit(opENDFIN);
        for (int j : info.Jumps)
            PatchJump(j, stub);
        PatchJump(over, Here());
    }
    PatchJump(skip, Here());
}

} // namespace tarvo
