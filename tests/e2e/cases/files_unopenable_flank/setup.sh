# A directory where the flank file would go.
mkdir out_tnd.tfa
