{ echo ">big"; yes ac | head -n 3000000; echo tttttt; } > in.fa
