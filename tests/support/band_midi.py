#!/usr/bin/env python3
"""Writes a dense band arrangement as a standard MIDI file: piano, strings, bass, a saw lead,
brass, overdriven guitar and drums with cymbals, 40 bars at 120 bpm. The player library renders
MIDI with FluidSynth, so this is music a variable-rate encoder has to work for.

python3 band_midi.py OUT.mid [SEED]
"""
import struct, random, sys
random.seed(int(sys.argv[2]) if len(sys.argv)>2 else 1)
def vlq(n):
    b=[n&0x7f]; n>>=7
    while n: b.append((n&0x7f)|0x80); n>>=7
    return bytes(reversed(b))
TPQ=480
def track(events):
    events.sort(key=lambda e:(e[0],e[1]))
    out=b''; t=0
    for tick,order,msg in events:
        out+=vlq(tick-t)+msg; t=tick
    out+=b'\x00\xff\x2f\x00'
    return b'MTrk'+struct.pack('>I',len(out))+out
def note(ev,ch,start,dur,key,vel):
    ev.append((start,1,bytes([0x90|ch,key,vel]))); ev.append((start+dur,0,bytes([0x80|ch,key,0])))
bars=40; beat=TPQ
tracks=[]
meta=[(0,0,b'\xff\x51\x03'+struct.pack('>I',500000)[1:])]
tracks.append(track(meta))
prog=[(0,[48,52,55]),(0,[45,48,52]),(0,[41,45,48]),(0,[43,47,50])]
# channel programs: 0 piano,1 strings(48),2 bass(33),3 lead(81 saw),4 brass(61),5 guitar(29 overdrive)
progs={0:0,1:48,2:33,3:81,4:61,5:29}
for ch,p in progs.items():
    ev=[(0,0,bytes([0xC0|ch,p]))]
    for b in range(bars):
        chord=prog[b%4][1]; t0=b*4*beat
        if ch==0:
            for k in range(8): 
                for n in chord: note(ev,0,t0+k*beat//2,beat//2,n+12,90)
        elif ch==1:
            for n in chord: note(ev,1,t0,4*beat,n+24,80)
        elif ch==2:
            for k in range(8): note(ev,2,t0+k*beat//2,beat//2,chord[0]-12,100)
        elif ch==3:
            for k in range(16): note(ev,3,t0+k*beat//4,beat//4,random.choice(chord)+24+random.choice([0,2,4,7,12]),100)
        elif ch==4 and b%2==0:
            for n in chord: note(ev,4,t0+2*beat,2*beat,n+12,100)
        elif ch==5:
            for k in range(8):
                for n in (chord[0],chord[0]+7): note(ev,5,t0+k*beat//2,beat//2,n+12,110)
    tracks.append(track(ev))
ev=[]
for b in range(bars):
    t0=b*4*beat
    for k in range(8):
        note(ev,9,t0+k*beat//2,beat//4,42,100)  # closed hat
        if k%4==0: note(ev,9,t0+k*beat//2,beat//4,36,120)
        if k%4==2: note(ev,9,t0+k*beat//2,beat//4,38,120)
    note(ev,9,t0,beat*2,49,110)  # crash
    note(ev,9,t0+2*beat,beat*2,51,100) # ride
tracks.append(track(ev))
hdr=b'MThd'+struct.pack('>IHHH',6,1,len(tracks),TPQ)
open(sys.argv[1],'wb').write(hdr+b''.join(tracks))
