<?php
// PHP's parse_str on the answers scale_figures wrote: one line per answer,
// files, bytes, then CPU and wall-clock seconds (each the best of three
// runs after a warm-up run), like "scale_figures decode" prints its own.
//   php parse_str_figures.php DIR N...   (DIR holds answer-N.txt)

function cpu_seconds() {
    $u = getrusage();
    return $u['ru_utime.tv_sec'] + $u['ru_utime.tv_usec'] / 1e6
         + $u['ru_stime.tv_sec'] + $u['ru_stime.tv_usec'] / 1e6;
}

$dir = $argv[1];
foreach (array_slice($argv, 2) as $files) {
    $answer = file_get_contents("$dir/answer-$files.txt");
    $cpu = INF;
    $wall = INF;
    parse_str($answer, $fields);  // warm-up, not counted, as on the agent's side
    unset($fields);
    for ($run = 0; $run < 3; $run++) {
        $c0 = cpu_seconds();
        $t0 = hrtime(true);
        parse_str($answer, $fields);
        $wall = min($wall, (hrtime(true) - $t0) / 1e9);
        $cpu = min($cpu, cpu_seconds() - $c0);
        // Same work as the agent: every field arrived.
        if (count($fields) !== 3 + 2 * (int)$files || !isset($fields["txt$files"])) {
            fwrite(STDERR, "parse_str lost fields of answer-$files.txt\n");
            exit(1);
        }
        unset($fields);
    }
    printf("%d\t%d\t%.6f\t%.6f\n", $files, strlen($answer), $cpu, $wall);
}
