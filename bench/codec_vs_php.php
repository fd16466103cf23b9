<?php
// Times PHP's own urlencode, urldecode and parse_str on the inputs that
// codec_bench wrote, and prints them beside codec_bench's JSON results.
//   php codec_vs_php.php DIR   (DIR holds occupancy.txt, occupancy.enc,
//                               answer.txt and ours.json)

function cpu_seconds() {
    $u = getrusage();
    return $u['ru_utime.tv_sec'] + $u['ru_utime.tv_usec'] / 1e6
         + $u['ru_stime.tv_sec'] + $u['ru_stime.tv_usec'] / 1e6;
}

// Runs $fn until at least a second of CPU time has passed; seconds per run
// as [cpu, wall].
function measure(callable $fn) {
    $fn();  // warm-up
    $runs = 0;
    $cpu0 = cpu_seconds();
    $wall0 = hrtime(true);
    do {
        $fn();
        $runs++;
        $cpu = cpu_seconds() - $cpu0;
    } while ($cpu < 1.0);
    $wall = (hrtime(true) - $wall0) / 1e9;
    return [$cpu / $runs, $wall / $runs];
}

$dir = $argv[1];
$text = file_get_contents("$dir/occupancy.txt");
$enc = file_get_contents("$dir/occupancy.enc");
$answer = file_get_contents("$dir/answer.txt");
$ours = json_decode(file_get_contents("$dir/ours.json"), true);

// Same inputs, same results: otherwise the figures compare different work.
if (urlencode($text) !== $enc) { fwrite(STDERR, "urlencode differs from URL_ENCODE\n"); exit(1); }
if (urldecode($enc) !== $text) { fwrite(STDERR, "urldecode does not give the text back\n"); exit(1); }
parse_str($answer, $fields);
if (count($fields) !== 4 + 2 * (int)$fields["files"]) { fwrite(STDERR, "parse_str: wrong number of fields\n"); exit(1); }
$files = (int)$fields['files'];
if (!isset($fields["txt$files"]) || $fields["txt$files"] !== $fields["txt1"]) {
    fwrite(STDERR, "parse_str lost fields\n"); exit(1);
}

$php = [
    'BM_UrlEncode' => measure(function () use ($text) { urlencode($text); }),
    'BM_UrlDecode' => measure(function () use ($enc) { urldecode($enc); }),
    'BM_QueryDecode2000Files' => measure(function () use ($answer) { parse_str($answer, $f); }),
];
$bytes = [
    'BM_UrlEncode' => strlen($text),
    'BM_UrlDecode' => strlen($enc),
    'BM_QueryDecode2000Files' => strlen($answer),
];
$label = [
    'BM_UrlEncode' => 'URL_ENCODE / urlencode',
    'BM_UrlDecode' => 'URL_DECODE / urldecode',
    'BM_QueryDecode2000Files' => 'QUERY_DECODE / parse_str',
];
$mine = [];
foreach ($ours['benchmarks'] as $b) {
    $scale = ['ns' => 1e-9, 'us' => 1e-6, 'ms' => 1e-3, 's' => 1.0][$b['time_unit']];
    $mine[$b['name']] = [$b['cpu_time'] * $scale, $b['real_time'] * $scale];
}

printf("Inputs: occupancy text %.1f MB, encoded %.1f MB, answer with %d files %.1f MB\n",
       strlen($text) / 1e6, strlen($enc) / 1e6, $files, strlen($answer) / 1e6);
printf("%-26s %14s %14s %12s %12s\n", '', 'agent MB/s', 'PHP MB/s', 'agent ms', 'PHP ms');
foreach ($label as $name => $text_label) {
    if (!isset($mine[$name])) continue;
    [$our_cpu, $our_wall] = $mine[$name];
    [$php_cpu, $php_wall] = $php[$name];
    printf("%-26s %14.0f %14.0f %12.1f %12.1f\n", $text_label,
           $bytes[$name] / 1e6 / $our_cpu, $bytes[$name] / 1e6 / $php_cpu,
           $our_cpu * 1e3, $php_cpu * 1e3);
}
echo "(CPU time per run; one thread each)\n";
