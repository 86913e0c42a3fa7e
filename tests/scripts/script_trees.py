"""What the script tests share: small source trees written into a folder, and a script of
scripts/ run on one."""
import os
import subprocess
import sys

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts')


def run_script(script, root, *arguments):
    """Exit code and standard output of scripts/<script> run on the tree at root."""
    done = subprocess.run([sys.executable, os.path.join(SCRIPTS, script), '--root', root, *arguments],
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(text)
