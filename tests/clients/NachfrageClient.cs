// Asks once through KOVALO with P/Invoke and writes the answer, byte for
// byte, into a file:
//
//   mono NachfrageClient.exe OUT obj von bis vorgang
//
// Ends with 0, or with 4 when NACHFRAGE gave no answer at all. The class
// between the README markers is the README's declaration, word for word; on
// Windows its release goes to HeapFree, on Linux (Mono, .NET) to free(),
// since there the library allocates the answer with malloc().
using System;
using System.IO;

// >>> README
using System.Runtime.InteropServices;

static class Kovalo
{
    // StdCall is what 32-bit Windows needs (and DllImport's default there);
    // 64-bit Windows and Linux have one convention and ignore it. "KOVALO"
    // finds KOVALO.dll on Windows and libKOVALO.so on Linux. CharSet.Ansi:
    // the texts go out in the system's ANSI code page (Windows-1252 on a
    // German or Western European Windows; UTF-8 on Linux).
    [DllImport("KOVALO", CallingConvention = CallingConvention.StdCall,
               CharSet = CharSet.Ansi, BestFitMapping = false, ExactSpelling = true)]
    static extern IntPtr NACHFRAGE(string obj, string von, string bis, string vorgang,
                                   out UIntPtr length);  // size_t: 4 or 8 bytes

    [DllImport("kernel32", ExactSpelling = true)]
    static extern IntPtr GetProcessHeap();

    [DllImport("kernel32", ExactSpelling = true)]
    [return: MarshalAs(UnmanagedType.Bool)]
    static extern bool HeapFree(IntPtr heap, uint flags, IntPtr block);

    [DllImport("libc", EntryPoint = "free", ExactSpelling = true)]
    static extern void Free(IntPtr block);

    // The service's answer byte for byte ("Keine Verbindung" when it could
    // not be reached); null when a text was null.
    public static byte[] Nachfrage(string obj, string von, string bis, string vorgang)
    {
        UIntPtr length;
        IntPtr answer = NACHFRAGE(obj, von, bis, vorgang, out length);
        if (answer == IntPtr.Zero) return null;
        try
        {
            var bytes = new byte[checked((int)length.ToUInt64())];
            Marshal.Copy(answer, bytes, 0, bytes.Length);
            return bytes;
        }
        finally
        {
            if (Environment.OSVersion.Platform == PlatformID.Win32NT)
                HeapFree(GetProcessHeap(), 0, answer);
            else
                Free(answer);
        }
    }
}
// <<< README

static class NachfrageClient
{
    static int Main(string[] args)
    {
        byte[] answer = Kovalo.Nachfrage(args[1], args[2], args[3], args[4]);
        if (answer == null) return 4;
        File.WriteAllBytes(args[0], answer);
        return 0;
    }
}
