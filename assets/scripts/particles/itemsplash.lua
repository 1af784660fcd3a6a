-- Where an item was found: a soft ring of light that spreads from its
-- place (dLocus). Emits while gActive is 1.
pOffset = Allocate(2)
pAge = Allocate(1)
SetNumParticles(120)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pOffset:Init(f2dRadius(30))
pPosition:Init(dLocus + pOffset)
pScale:Init(fRange(0.6, 1.2))
pColor:Init(Color(1, 0.97, 0.85, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pOffset * 1.5))
pColor:Anim(fAlpha(Color(1, 0.97, 0.85, 1), fFade(pAge, 0.8, 500, 0)))
Anim(fExpire(fLess(500, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(90, seconds * 1000)) end
end
